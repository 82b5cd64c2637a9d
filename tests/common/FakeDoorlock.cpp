/*
 * Sends each device operation through Enter and Leave, which log its name and track how many calls
 * are in progress at once. WriteCard also stores its arguments first, and the scripted fields
 * decide each result.
 */
#include "tests/common/FakeDoorlock.h"

#include <stdexcept>

namespace testing_support {

void TFakeDoorlock::Enter(const char *name)
{
    {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(name);
        ++inside_;
        // mostAtOnce_ keeps the peak of inside_, so two threads inside Beep at the same time leave
        // MostAtOnce at 2.
        if (inside_ > mostAtOnce_)
            mostAtOnce_ = inside_;
    }
    // The hook runs after the lock is released, so a hook that blocks lets other threads enter and
    // raise the overlap count.
    if (insideCall)
        insideCall();
    if (throwOnCall) {
        // Leave comes first because the throw skips the caller's own Leave, which would otherwise
        // leave inside_ one too high.
        Leave();
        throw std::runtime_error("encoder not answering");
    }
}

void TFakeDoorlock::Leave()
{
    std::lock_guard lock(mutex_);
    --inside_;
}

void TFakeDoorlock::ShowOptionDialog()
{
    std::lock_guard lock(mutex_);
    // This call is logged but skips Enter, so it never counts toward overlap and never throws.
    calls_.emplace_back("ShowOptionDialog");
}

void TFakeDoorlock::OpenDevice()
{
    Enter("OpenDevice");
    Leave();
}

void TFakeDoorlock::Beep()
{
    Enter("Beep");
    Leave();
}

void TFakeDoorlock::CloseDevice()
{
    Enter("CloseDevice");
    Leave();
}

bool TFakeDoorlock::WriteCard(const std::string &RegisterId, const std::string &BuildingCode,
                              const std::string &FloorCode, const std::string &RoomNo, const std::string &GuestName,
                              platform::TDateTime StartTime, platform::TDateTime StartTime2,
                              platform::TDateTime EndTime, platform::TDateTime EndTime2, bool IsCopy,
                              std::int64_t &CardNo)
{
    {
        std::lock_guard lock(mutex_);
        // The call is recorded before Enter, so a call that throws still appears in Writes.
        // CardNoIn holds the caller's value from before any scripted number replaces it.
        writes_.push_back({RegisterId, BuildingCode, FloorCode, RoomNo, GuestName, StartTime, StartTime2, EndTime,
                           EndTime2, IsCopy, CardNo});
    }
    Enter("WriteCard");
    if (writeCardNo != 0)
        CardNo = writeCardNo;
    Leave();
    return writeResult;
}

bool TFakeDoorlock::ReadCard(std::int64_t &CardNo)
{
    Enter("ReadCard");
    if (readCardNo != 0)
        CardNo = readCardNo;
    Leave();
    return readResult;
}

bool TFakeDoorlock::EraseCard()
{
    Enter("EraseCard");
    Leave();
    return eraseResult;
}

std::vector<std::string> TFakeDoorlock::Calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<TWriteCardCall> TFakeDoorlock::Writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

int TFakeDoorlock::MostAtOnce() const
{
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

} // namespace testing_support
