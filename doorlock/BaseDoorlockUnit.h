#pragma once
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace doorlock {

// The door-lock card encoder contract. The device itself is supplied from outside this program.
// Thread rule: callers reach it through its host::TDeviceMonitor, so its calls come one at a time.
class TBaseDoorlock {
  public:
    virtual ~TBaseDoorlock() = default;

    virtual void ShowOptionDialog() = 0;
    virtual void OpenDevice() = 0;
    virtual void Beep() = 0;
    virtual void CloseDevice() = 0;
    // Callers pass the validity start in both StartTime and StartTime2 and the end in both
    // EndTime and EndTime2; CardNo (0 on entry) is the number of the card written.
    virtual bool WriteCard(const std::string &RegisterId, const std::string &BuildingCode, const std::string &FloorCode,
                           const std::string &RoomNo, const std::string &GuestName, platform::TDateTime StartTime,
                           platform::TDateTime StartTime2, platform::TDateTime EndTime, platform::TDateTime EndTime2,
                           bool IsCopy, std::int64_t &CardNo) = 0;
    // CardNo (0 on entry) holds the number of the card read.
    virtual bool ReadCard(std::int64_t &CardNo) = 0;
    virtual bool EraseCard() = 0;
};

} // namespace doorlock
