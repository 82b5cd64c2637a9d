/*
 * Holds the program's system and door-lock settings, which are kept in sections SysOption and
 * DoorlockOption of one ini file. Load reads each value with a built-in default. When the password
 * key is missing, it falls back to Install.ini in the same directory. Save writes every field back
 * in one batch, so a password taken from Install.ini is stored in the settings file from then on.
 */
#include "common/SysOptionUnit.h"

#include "platform/IniFile.h"

namespace host {

namespace {

// Section for the password and the four listener ports.
const std::string kSys = "SysOption";
// Section for the door-lock delays and record flags.
const std::string kDoorlock = "DoorlockOption";

// Stands for "no default installed": recognised as a hash, matches no entry.
const std::string kNoInstalledPassword = "$argon2id$none";

} // namespace

// Only stores the name; the file is read when Load runs.
TSysOption::TSysOption(std::string fileName) : FileName(std::move(fileName)) {}

std::string TSysOption::InstallationPassword() const
{
    // Keeps everything up to and including the last '/': "/opt/app/Option.ini" gives "/opt/app/".
    // A name without any '/' gives npos + 1 = 0, which is an empty directory, so Install.ini is
    // then looked up relative to the working directory.
    const std::string directory = FileName.substr(0, FileName.rfind('/') + 1);
    return platform::TIniFile(directory + "Install.ini").ReadString(kSys, "Password", kNoInstalledPassword);
}

void TSysOption::Load()
{
    const platform::TIniFile ini(FileName);
    // ValueExists separates a key that is present but empty, whose empty password is kept, from a
    // missing key, which takes the installation's password instead.
    Password = ini.ValueExists(kSys, "Password") ? ini.ReadString(kSys, "Password", "") : InstallationPassword();
    // Each port falls back to its own default when the key is absent: 8886 door lock, 8885 police,
    // 8883 member, 8881 scan.
    DoorlockPortNo = ini.ReadInteger(kSys, "DoorlockPortNo", 8886);
    PolicePortNo = ini.ReadInteger(kSys, "PolicePortNo", 8885);
    MemberPortNo = ini.ReadInteger(kSys, "MemberPortNo", 8883);
    ScanPortNo = ini.ReadInteger(kSys, "ScanPortNo", 8881);
    DelayMinutes = ini.ReadInteger(kDoorlock, "DelayMinutes", 0);
    DelayMinutes2 = ini.ReadInteger(kDoorlock, "DelayMinutes2", 0);
    UseNativeDoorlockDb = ini.ReadBool(kDoorlock, "UseNativeDoorlockDb", false);
    SaveDoorlockRecord = ini.ReadBool(kDoorlock, "SaveDoorlockRecord", false);
}

void TSysOption::Save()
{
    platform::TIniBatch batch;
    batch.WriteString(kSys, "Password", Password);
    batch.WriteInteger(kSys, "DoorlockPortNo", DoorlockPortNo);
    batch.WriteInteger(kSys, "PolicePortNo", PolicePortNo);
    batch.WriteInteger(kSys, "MemberPortNo", MemberPortNo);
    batch.WriteInteger(kSys, "ScanPortNo", ScanPortNo);
    batch.WriteInteger(kDoorlock, "DelayMinutes", DelayMinutes);
    batch.WriteInteger(kDoorlock, "DelayMinutes2", DelayMinutes2);
    batch.WriteBool(kDoorlock, "UseNativeDoorlockDb", UseNativeDoorlockDb);
    batch.WriteBool(kDoorlock, "SaveDoorlockRecord", SaveDoorlockRecord);
    // All values are gathered first and then handed to the file in a single Write call.
    platform::TIniFile(FileName).Write(batch);
}

} // namespace host
