/*
 * Binds the vendor's C door-lock interface from a shared library and adapts it to TBaseDoorlock.
 * The constructor resolves the exports into TExports and keeps the library only when every
 * required one is found and the interface version matches. The other methods call through exports_
 * only when library_ is set. Card operations turn times into text, copy the card number out and
 * pass the library's status through Result, which logs and throws on negative codes.
 */
#include "doorlock/LibraryDoorlockUnit.h"

#include "common/LogFileUnit.h"
#include "platform/SharedLibrary.h"
#include "sdk/doorlock_device.h"

#include <stdexcept>

namespace doorlock {

// Each pointer is typed from the SDK's own declaration, so a signature change in the header stops
// the build here instead of calling with the wrong arguments.
struct TLibraryDoorlock::TExports {
    decltype(&doorlock_abi_version) AbiVersion;
    decltype(&doorlock_open) Open;
    decltype(&doorlock_beep) Beep;
    decltype(&doorlock_close) Close;
    decltype(&doorlock_write_card) WriteCard;
    decltype(&doorlock_read_card) ReadCard;
    decltype(&doorlock_erase_card) EraseCard;
    decltype(&doorlock_show_options) ShowOptions; // optional
};

namespace {

// The library's time text: local, whole seconds, whatever the process-wide formats.
std::string TimeText(platform::TDateTime value)
{
    return platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", value);
}

} // namespace

TLibraryDoorlock::TLibraryDoorlock(const std::string &directory, host::TLogFile &log)
    : log_(log), exports_(std::make_unique<TExports>())
{
    const std::string path = directory + DoorlockLibraryFileName;
    // Held locally and moved into library_ only at the end, so any failure leaves library_ null
    // and the library object is destroyed when the constructor returns.
    auto library = std::make_unique<platform::TSharedLibrary>(path);
    TExports &e = *exports_;
    // Every required export, or nothing: a library is used whole or not at all.
    std::string reason;
    // The chain stops at the first failed step and reason takes Error()'s text; AbiVersion is
    // called only once every required export is found.
    if (!library->IsOpen() || !library->Find("doorlock_abi_version", e.AbiVersion) ||
        !library->Find("doorlock_open", e.Open) || !library->Find("doorlock_beep", e.Beep) ||
        !library->Find("doorlock_close", e.Close) || !library->Find("doorlock_write_card", e.WriteCard) ||
        !library->Find("doorlock_read_card", e.ReadCard) || !library->Find("doorlock_erase_card", e.EraseCard))
        reason = library->Error();
    else if (const int version = e.AbiVersion(); version != DOORLOCK_ABI_VERSION)
        reason = path + ": interface version " + std::to_string(version) + ", this program needs " +
                 std::to_string(DOORLOCK_ABI_VERSION);
    if (!reason.empty()) {
        log_.Write("Unable to load the door-lock library: " + reason);
        return;
    }
    // exports_ was value-initialized, so ShowOptions starts null; ShowOptionDialog checks this
    // pointer as well as library_.
    library->Find("doorlock_show_options", e.ShowOptions);
    library_ = std::move(library);
}

TLibraryDoorlock::~TLibraryDoorlock() = default;

// Negative codes throw; zero or positive codes other than DOORLOCK_OK give false without a log
// entry.
bool TLibraryDoorlock::Result(const char *function, int result)
{
    if (result < 0) {
        const std::string message =
            std::string("The door-lock library's ") + function + " reported device error " + std::to_string(result);
        log_.Write(message);
        throw std::runtime_error(message);
    }
    return result == DOORLOCK_OK;
}

void TLibraryDoorlock::ShowOptionDialog()
{
    if (library_ && exports_->ShowOptions)
        exports_->ShowOptions();
}

void TLibraryDoorlock::OpenDevice()
{
    if (library_)
        exports_->Open();
}

void TLibraryDoorlock::Beep()
{
    if (library_)
        exports_->Beep();
}

void TLibraryDoorlock::CloseDevice()
{
    if (library_)
        exports_->Close();
}

bool TLibraryDoorlock::WriteCard(const std::string &RegisterId, const std::string &BuildingCode,
                                 const std::string &FloorCode, const std::string &RoomNo, const std::string &GuestName,
                                 platform::TDateTime StartTime, platform::TDateTime StartTime2,
                                 platform::TDateTime EndTime, platform::TDateTime EndTime2, bool IsCopy,
                                 std::int64_t &CardNo)
{
    if (!library_)
        return false;
    // The library fills a long long, which is copied out even when the call fails, so the caller
    // sees whatever it left, 0 when it left nothing.
    long long cardNo = 0;
    const int result =
        exports_->WriteCard(RegisterId.c_str(), BuildingCode.c_str(), FloorCode.c_str(), RoomNo.c_str(),
                            GuestName.c_str(), TimeText(StartTime).c_str(), TimeText(StartTime2).c_str(),
                            TimeText(EndTime).c_str(), TimeText(EndTime2).c_str(), IsCopy ? 1 : 0, &cardNo);
    // Stored before Result can throw, so a device error still leaves the number in CardNo.
    CardNo = cardNo;
    return Result("doorlock_write_card", result);
}

bool TLibraryDoorlock::ReadCard(std::int64_t &CardNo)
{
    if (!library_)
        return false;
    long long cardNo = 0;
    const int result = exports_->ReadCard(&cardNo);
    CardNo = cardNo;
    return Result("doorlock_read_card", result);
}

bool TLibraryDoorlock::EraseCard()
{
    // Short-circuits: without the library nothing is called and false is returned.
    return library_ && Result("doorlock_erase_card", exports_->EraseCard());
}

} // namespace doorlock
