#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace member {

// The card reader's settings: four keys of [DoorlockOption] in Option.ini.
// Thread rule: read by card operations and written by the settings dialog, both inside a call
// through the member device's monitor, so no card operation sees a half-updated set.
class TOption {
  public:
    // Stores the path; reads nothing.
    explicit TOption(std::string fileName);

    // Reads PortName, Len, Block and Password, each with its default.
    void Load();
    // Writes the four keys (Len and Block in decimal) all at once; throws platform::EIniFileError
    // naming the file when they cannot be written, and the file then stays as it was. Every other
    // line of the file stays as it was.
    void Save();

    // The reader library's port number: "USB" -1, "COM1" to "COM6" 0 to 5 (exact, case
    // sensitive); nothing for any other name.
    std::optional<std::int32_t> GetPortNumber() const;

    std::string FileName;
    std::string PortName = "COM1";
    std::int32_t Len = 16; // the card sector that holds the member block (stored under the key Len)
    std::int32_t Block = 4;
    std::string Password = "FFFFFFFFFFFF";
};

} // namespace member
