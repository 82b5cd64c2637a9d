#pragma once
#include <cstdint>
#include <string>

namespace host {

// The host's own settings: section [SysOption] and four door-lock keys of [DoorlockOption] of
// Option.ini. When Password is missing, the administrator password is the installation's
// default, read from Install.ini beside the settings file.
// Thread rule: loaded on the main thread before any connection; afterwards connection threads
// only read the ports and door-lock options, and only the main thread reads or writes Password.
class TSysOption {
  public:
    // Stores the file name; does not touch the file.
    explicit TSysOption(std::string fileName);

    // Reads the nine settings; never fails on the file's content.
    void Load();
    // Writes the nine settings in their fixed order, all at once; throws platform::EIniFileError
    // naming the file when they cannot be written, and the file then stays as it was.
    void Save();

    std::int32_t DoorlockPortNo = 8886;
    bool UseNativeDoorlockDb = false;
    bool SaveDoorlockRecord = false;
    std::int32_t PolicePortNo = 8885;
    std::int32_t MemberPortNo = 8883;
    std::int32_t ScanPortNo = 8881;
    std::string FileName;
    std::string Password;
    std::int32_t DelayMinutes = 0;
    std::int32_t DelayMinutes2 = 0;

  private:
    std::string InstallationPassword() const;
};

} // namespace host
