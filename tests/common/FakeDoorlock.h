#pragma once
#include "doorlock/BaseDoorlockUnit.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// The arguments of one WriteCard call.
struct TWriteCardCall {
    std::string RegisterId, BuildingCode, FloorCode, RoomNo, GuestName;
    platform::TDateTime StartTime, StartTime2, EndTime, EndTime2;
    bool IsCopy;
    std::int64_t CardNoIn;
};

// A door-lock device that records every call with its arguments and answers as scripted.
// Safe to call from several threads; it counts how many of its calls overlap.
class TFakeDoorlock : public doorlock::TBaseDoorlock {
  public:
    void ShowOptionDialog() override;
    void OpenDevice() override;
    void Beep() override;
    void CloseDevice() override;
    bool WriteCard(const std::string &RegisterId, const std::string &BuildingCode, const std::string &FloorCode,
                   const std::string &RoomNo, const std::string &GuestName, platform::TDateTime StartTime,
                   platform::TDateTime StartTime2, platform::TDateTime EndTime, platform::TDateTime EndTime2,
                   bool IsCopy, std::int64_t &CardNo) override;
    bool ReadCard(std::int64_t &CardNo) override;
    bool EraseCard() override;

    // Script. A card number of 0 leaves the caller's value as it is.
    bool writeResult = true;
    std::int64_t writeCardNo = 0;
    bool readResult = true;
    std::int64_t readCardNo = 0;
    bool eraseResult = true;
    // Every call throws std::runtime_error("encoder not answering"). Tests switch it between
    // requests while the connection thread of the last one may still be ending, hence atomic.
    std::atomic<bool> throwOnCall{false};
    std::function<void()> insideCall; // run inside every call, e.g. to hold it open a while

    // Record, guarded by mutex.
    std::vector<std::string> Calls() const; // operation names in call order
    std::vector<TWriteCardCall> Writes() const;
    int MostAtOnce() const; // most calls in progress at the same moment

  private:
    void Enter(const char *name);
    void Leave();

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<TWriteCardCall> writes_;
    int inside_ = 0;
    int mostAtOnce_ = 0;
};

} // namespace testing_support
