/*
 * Loads and saves the reader settings in one ini section, and maps the port name to the reader
 * library's port number.
 */
#include "member/OptionUnit.h"

#include "platform/IniFile.h"

namespace member {

namespace {
const std::string kSection = "DoorlockOption";
}

TOption::TOption(std::string fileName) : FileName(std::move(fileName)) {}

void TOption::Load()
{
    const platform::TIniFile ini(FileName);
    // Each read falls back to the same default the header's member initialisers hold, so a missing
    // key gives the value a fresh TOption has.
    PortName = ini.ReadString(kSection, "PortName", "COM1");
    Len = ini.ReadInteger(kSection, "Len", 16);
    Block = ini.ReadInteger(kSection, "Block", 4);
    Password = ini.ReadString(kSection, "Password", "FFFFFFFFFFFF");
}

void TOption::Save()
{
    platform::TIniBatch batch;
    batch.WriteString(kSection, "PortName", PortName);
    batch.WriteInteger(kSection, "Len", Len);
    batch.WriteInteger(kSection, "Block", Block);
    batch.WriteString(kSection, "Password", Password);
    platform::TIniFile(FileName).Write(batch);
}

std::optional<std::int32_t> TOption::GetPortNumber() const
{
    static const char *const names[] = {"USB", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
    for (std::int32_t i = 0; i < 7; ++i)
        if (PortName == names[i])
            return i - 1;
    return std::nullopt;
}

} // namespace member
