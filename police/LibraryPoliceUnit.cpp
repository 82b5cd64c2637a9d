/*
 * Puts the vendor's police library behind TBasePolice. The constructor opens the library, looks up
 * its exports into a TExports table and checks the interface version, and it keeps only a library
 * that passes every check. Later calls test library_ first, so an unloaded library gives no guest
 * and no dialog. ScanGuest copies the library's record into guest_, which the caller reads until
 * the next call.
 */
#include "police/LibraryPoliceUnit.h"

#include "common/LogFileUnit.h"
#include "platform/SharedLibrary.h"
#include "sdk/police_device.h"

namespace police {

struct TLibraryPolice::TExports {
    // Pointer types are taken from the SDK declarations, so they match the library's exports
    // exactly.
    decltype(&police_abi_version) AbiVersion;
    decltype(&police_scan_guest) ScanGuest;
    decltype(&police_show_options) ShowOptions; // optional
};

namespace {

std::string Text(const char *value)
{
    // A NULL field from a library that breaks the SDK's promise becomes empty text, since a
    // std::string cannot be built from a null pointer.
    return value ? value : "";
}

} // namespace

TLibraryPolice::TLibraryPolice(const std::string &directory, host::TLogFile &log)
    : exports_(std::make_unique<TExports>())
{
    const std::string path = directory + PoliceLibraryFileName;
    // Held locally until every check passes; the early return destroys it and leaves library_
    // null.
    auto library = std::make_unique<platform::TSharedLibrary>(path);
    TExports &e = *exports_;
    // Every required export, or nothing: a library is used whole or not at all.
    std::string reason;
    if (!library->IsOpen() || !library->Find("police_abi_version", e.AbiVersion) ||
        !library->Find("police_scan_guest", e.ScanGuest))
        reason = library->Error();
    else if (const int version = e.AbiVersion(); version != POLICE_ABI_VERSION)
        reason = path + ": interface version " + std::to_string(version) + ", this program needs " +
                 std::to_string(POLICE_ABI_VERSION);
    if (!reason.empty()) {
        log.Write("Unable to load the police library: " + reason);
        return;
    }
    // This export is optional, so a failed lookup is not an error; ShowOptionDialog tests the
    // pointer before calling it.
    library->Find("police_show_options", e.ShowOptions);
    library_ = std::move(library);
}

TLibraryPolice::~TLibraryPolice() = default;

void TLibraryPolice::ShowOptionDialog()
{
    if (library_ && exports_->ShowOptions)
        exports_->ShowOptions();
}

TGuestInfo *TLibraryPolice::ScanGuest()
{
    const police_guest *guest = library_ ? exports_->ScanGuest() : nullptr;
    if (!guest)
        return nullptr;
    // Copied at once: the library's strings last only until its next call.
    guest_ = {Text(guest->room_no),      Text(guest->enter_time),    Text(guest->reserved1), Text(guest->id_card_no),
              Text(guest->name),         Text(guest->nationality),   Text(guest->gender),    Text(guest->reserved2),
              Text(guest->country_code), Text(guest->province_code), Text(guest->address),   Text(guest->birthday)};
    return &guest_;
}

} // namespace police
