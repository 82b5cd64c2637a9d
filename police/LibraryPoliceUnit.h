#pragma once
// The police guest reader as a vendor supplies it: libpolice.so (police.dll on Windows) in the
// program's own directory, with the C interface of sdk/police_device.h.

#include "police/BasePoliceUnit.h"

#include <memory>
#include <string>

namespace host {
class TLogFile;
}
namespace platform {
class TSharedLibrary;
}

namespace police {

// The file name of the library inside the program's directory.
inline constexpr const char *PoliceLibraryFileName = "libpolice.so";

// Loads the library once, when made. A library that is missing, lacks an export or speaks
// another interface version leaves one log entry with the reason; there is then never a guest
// and the settings dialog does nothing.
// Thread rule: one call at a time (its host::TDeviceMonitor), from any thread; the record
// ScanGuest answers stays valid until the next call.
class TLibraryPolice : public TBasePolice {
  public:
    // The directory ends with its separator; the log must outlive the device.
    TLibraryPolice(const std::string &directory, host::TLogFile &log);
    ~TLibraryPolice() override;

    bool Loaded() const { return library_ != nullptr; }

    void ShowOptionDialog() override;
    TGuestInfo *ScanGuest() override;

  private:
    struct TExports;

    std::unique_ptr<platform::TSharedLibrary> library_;
    std::unique_ptr<TExports> exports_;
    TGuestInfo guest_;
};

} // namespace police
