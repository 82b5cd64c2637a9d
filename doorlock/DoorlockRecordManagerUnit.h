#pragma once
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace doorlock {

// The issue-card record store on Client.mdb (SQLite): rooms' last check-in times and issued cards.
class TDoorlockRecordManager {
public:
    TDoorlockRecordManager();
    ~TDoorlockRecordManager();

    // Opens DatabaseFileName read-write, never creating it; throws with the bare failure message.
    void Open();

    platform::TDateTime GetLastCheckInTime(const std::string &RoomNo);
    void UpdateLastCheckInTime(const std::string &RoomNo, platform::TDateTime LastCheckInTime);
    void InsertRoom(const std::string &RoomNo, platform::TDateTime LastCheckInTime);
    void AddIssueCardRecord(const std::string &RegisterId, const std::string &CardNo, const std::string &RoomNo,
                            std::int32_t CardType, platform::TDateTime LastCheckInTime,
                            platform::TDateTime CheckInTime, platform::TDateTime CheckOutTime, bool IsCopy,
                            const std::string &GuestName, platform::TDateTime OpratingTime);

    std::string DatabaseFileName;
};

} // namespace doorlock
