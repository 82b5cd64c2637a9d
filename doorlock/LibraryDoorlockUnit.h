#pragma once
// The door-lock encoder as a vendor supplies it: libdoorlock.so (doorlock.dll on Windows) in the
// program's own directory, with the C interface of sdk/doorlock_device.h.

#include "doorlock/BaseDoorlockUnit.h"

#include <memory>
#include <string>

namespace host {
class TLogFile;
}
namespace platform {
class TSharedLibrary;
}

namespace doorlock {

// The file name of the library inside the program's directory.
inline constexpr const char *DoorlockLibraryFileName = "libdoorlock.so";

// Loads the library once, when made. A library that is missing, lacks an export or speaks
// another interface version leaves one log entry with the reason; every card operation then
// fails and the other operations do nothing. A negative result from the library is a device
// error: logged, and thrown as std::runtime_error so that the request is abandoned.
// Thread rule: one call at a time (its host::TDeviceMonitor), from any thread.
class TLibraryDoorlock : public TBaseDoorlock {
  public:
    // The directory ends with its separator; the log must outlive the device.
    TLibraryDoorlock(const std::string &directory, host::TLogFile &log);
    ~TLibraryDoorlock() override;

    bool Loaded() const { return library_ != nullptr; }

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

  private:
    struct TExports;
    bool Result(const char *function, int result);

    host::TLogFile &log_;
    std::unique_ptr<platform::TSharedLibrary> library_;
    std::unique_ptr<TExports> exports_;
};

} // namespace doorlock
