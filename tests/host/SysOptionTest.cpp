/*
 * Checks how TSysOption reads Option.ini, falls back to defaults and to the password in
 * Install.ini in the same directory, and writes its values back. The fixture gives each test a
 * fresh temporary directory with an Option.ini path in it, and Loaded writes the given text there
 * and loads it. Each test loads before it saves. Save writes the held values into the existing
 * file, keeps every other section and key, and appends the keys that are missing. A failed write
 * either throws EIniFileError naming the file or leaves the file as it was.
 */
#include "common/SysOptionUnit.h"
#include "host/AdminPassword.h"
#include "platform/IniFile.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using host::TSysOption;
using namespace testing_support;

class SysOptionTest : public ::testing::Test {
  protected:
    TSysOption Loaded(const std::string &content)
    {
        WriteFile(path, content);
        TSysOption option(path);
        option.Load();
        return option;
    }

    TTempDir dir;
    std::string path = dir.File("Option.ini");
};

// Without Option.ini, every port and doorlock option takes its default and the password comes from
// Install.ini; loading does not create Option.ini.
TEST_F(SysOptionTest, NoFileGivesTheDefaultsAndTheInstalledPassword)
{
    WriteFile(dir.File("Install.ini"), "[SysOption]\r\nPassword=installed\r\n");
    TSysOption option(path);
    option.Load();
    EXPECT_EQ(option.DoorlockPortNo, 8886);
    EXPECT_EQ(option.PolicePortNo, 8885);
    EXPECT_EQ(option.MemberPortNo, 8883);
    EXPECT_EQ(option.ScanPortNo, 8881);
    EXPECT_EQ(option.DelayMinutes, 0);
    EXPECT_EQ(option.DelayMinutes2, 0);
    EXPECT_FALSE(option.UseNativeDoorlockDb);
    EXPECT_FALSE(option.SaveDoorlockRecord);
    EXPECT_EQ(option.Password, "installed");
    EXPECT_EQ(option.FileName, path);
    EXPECT_FALSE(FileExists(path));
}

// Neither Option.ini nor Install.ini exists here, so the loaded password matches neither the empty
// entry nor tovrel.
TEST_F(SysOptionTest, WithoutAnInstalledPasswordNoEntryMatches)
{
    TSysOption option(path);
    option.Load();
    EXPECT_FALSE(host::AdminPasswordMatches(option.Password, ""));
    EXPECT_FALSE(host::AdminPasswordMatches(option.Password, "tovrel"));
}

// Reads the Install.ini kept in the source tree, not a copy in the temporary directory, so the
// shipped file itself must hold a hashed form of tovrel.
TEST_F(SysOptionTest, ShippedInstallationPasswordIsHashed)
{
    const std::string shipped =
        platform::TIniFile(CARD_SOURCE_DIR "/config/Install.ini").ReadString("SysOption", "Password", "");
    EXPECT_TRUE(host::IsHashedPassword(shipped));
    EXPECT_TRUE(host::AdminPasswordMatches(shipped, "tovrel"));
}

TEST_F(SysOptionTest, ValuesReadAsNumbersHexOrDefaults)
{
    // 0x22B6 is 8886, the default itself, so that line yields 8886 whether or not the 0x form is
    // accepted. abc and an empty value fall back to their defaults. $2000 reads as hex, 8192.
    // UseNativeDoorlockDb=2 counts as true, and yes counts as false.
    const TSysOption option = Loaded("[SysOption]\r\nDoorlockPortNo=0x22B6\r\nMemberPortNo=abc\r\n"
                                     "PolicePortNo=$2000\r\nScanPortNo=\r\nPassword=\r\n"
                                     "[DoorlockOption]\r\nDelayMinutes=-15\r\nDelayMinutes2=30\r\n"
                                     "UseNativeDoorlockDb=2\r\nSaveDoorlockRecord=yes\r\n");
    EXPECT_EQ(option.DoorlockPortNo, 8886);
    EXPECT_EQ(option.MemberPortNo, 8883);
    EXPECT_EQ(option.PolicePortNo, 0x2000);
    EXPECT_EQ(option.ScanPortNo, 8881);
    EXPECT_EQ(option.Password, ""); // present but empty: the empty password
    EXPECT_EQ(option.DelayMinutes, -15);
    EXPECT_EQ(option.DelayMinutes2, 30);
    EXPECT_TRUE(option.UseNativeDoorlockDb);
    EXPECT_FALSE(option.SaveDoorlockRecord);
}

TEST_F(SysOptionTest, SaveWritesTheLoadedValuesInOrderAndKeepsEverythingElse)
{
    TSysOption option = Loaded("; hotel settings\r\n[DoorlockOption]\r\nPortName=USB\r\nLen=16\r\nBlock=4\r\n"
                               "Password=A0A1A2A3A4A5\r\nUseNativeDoorlockDb=1\r\n"
                               "[SysOption]\r\nPolicePortNo=9000\r\nPassword=old\r\n");
    // A hand-written [Network] section, which the program never writes, stays as it is.
    const std::string network = "[Network]\r\nAllowedClients = 192.168.1.20, 10.0.0.0/8\r\nidletimeoutseconds=30\r\n";
    // Text appended after loading must survive Save, which rewrites the file rather than writing
    // only what it loaded.
    WriteFile(path, ReadFile(path) + network + "[Extra]\r\nX=1\r\n");
    // A port edited by hand while the program runs is overwritten with the loaded one.
    platform::TIniFile(path).WriteString("SysOption", "PolicePortNo", "9999");
    option.Password = "new";
    option.Save();
    // Existing keys keep their place and new keys go at the end of their section: DelayMinutes,
    // DelayMinutes2 and SaveDoorlockRecord come after UseNativeDoorlockDb, and the ports not in
    // the file come after Password. The doorlock section's own Password and other keys are left
    // untouched.
    EXPECT_EQ(ReadFile(path), "; hotel settings\r\n[DoorlockOption]\r\nPortName=USB\r\nLen=16\r\nBlock=4\r\n"
                              "Password=A0A1A2A3A4A5\r\nUseNativeDoorlockDb=1\r\nDelayMinutes=0\r\n"
                              "DelayMinutes2=0\r\nSaveDoorlockRecord=0\r\n"
                              "[SysOption]\r\nPolicePortNo=9000\r\nPassword=new\r\nDoorlockPortNo=8886\r\n"
                              "MemberPortNo=8883\r\nScanPortNo=8881\r\n" +
                                  network + "[Extra]\r\nX=1\r\n");
}

TEST_F(SysOptionTest, SaveCreatesAMissingFile)
{
    TSysOption option(path);
    option.Load();
    option.Password = "p";
    option.Save();
    // In a new file, [SysOption] comes first with Password leading it and the four ports after it,
    // then [DoorlockOption].
    EXPECT_EQ(ReadFile(path), "[SysOption]\r\nPassword=p\r\nDoorlockPortNo=8886\r\nPolicePortNo=8885\r\n"
                              "MemberPortNo=8883\r\nScanPortNo=8881\r\n[DoorlockOption]\r\nDelayMinutes=0\r\n"
                              "DelayMinutes2=0\r\nUseNativeDoorlockDb=0\r\nSaveDoorlockRecord=0\r\n");
}

TEST_F(SysOptionTest, SaveToAReadOnlyFileFailsNamingIt)
{
    TSysOption option = Loaded("[SysOption]\r\nPassword=old\r\n");
    ::chmod(path.c_str(), 0444);
    option.Password = "new";
    try {
        option.Save();
        FAIL() << "no error";
    } catch (const platform::EIniFileError &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadFile(path), "[SysOption]\r\nPassword=old\r\n");
}

TEST_F(SysOptionTest, SaveWithoutRoomForAllKeysLeavesTheFileAsItWas)
{
    // Room for the new password, not for the keys after it: the file must not end up with a
    // password that the program does not hold.
    const std::string before = "[SysOption]\r\nPassword=tovrel\r\n";
    TSysOption option = Loaded(before);
    option.Password = "new-password";
    // The file with only the password changed is 30 - 6 + 12 = 36 bytes. A limit of 46 bytes lets
    // that much through but not the port keys that Save writes after it.
    const std::size_t withPassword = before.size() - 6 + option.Password.size();
    const int status = WriteIniWithFileSizeLimit(static_cast<off_t>(withPassword + 10), path, [&] { option.Save(); });
    EXPECT_EQ(status, 1); // failed naming the file
    EXPECT_EQ(ReadFile(path), before);
}
