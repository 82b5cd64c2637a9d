/*
 * Tests how member::TOption loads and saves its four reader settings in an INI file. A missing
 * file or value gives the default, and values are parsed by integer rules. A save rewrites only
 * its own keys and leaves the file untouched when it cannot write them all. The fixture gives each
 * test a fresh temporary directory, so no option file exists until a test writes one.
 */
#include "member/OptionUnit.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class OptionTest : public ::testing::Test {
  protected:
    TTempDir dir;
    std::string path = dir.File("Option.ini");
    member::TOption option{path};
};

TEST_F(OptionTest, MissingFileGivesTheDefaultsAndIsNotCreated)
{
    // A value set beforehand is replaced by the default, so Load resets each field rather than
    // keeping what was there.
    option.PortName = "x";
    option.Load();
    EXPECT_EQ(option.PortName, "COM1");
    EXPECT_EQ(option.Len, 16);
    EXPECT_EQ(option.Block, 4);
    EXPECT_EQ(option.Password, "FFFFFFFFFFFF");
    EXPECT_FALSE(FileExists(path));
}

TEST_F(OptionTest, ValuesAreReadByTheIntegerRules)
{
    // Section and key names match whatever their case; "0x10" reads as sixteen, and an empty Block
    // falls back to 4.
    WriteFile(path, "[doorlockoption]\r\nportname=com2\r\nLen=0x10\r\nBlock=\r\nPassword=\r\n");
    option.Load();
    EXPECT_EQ(option.PortName, "com2");
    EXPECT_EQ(option.Len, 16);
    EXPECT_EQ(option.Block, 4);
    EXPECT_EQ(option.Password, ""); // present and empty is not the default

    // "abc" is not an integer, so Len keeps its default 16, while "$8" reads as hexadecimal 8.
    WriteFile(path, "[DoorlockOption]\r\nLen=abc\r\nBlock=$8\r\n");
    option.Load();
    EXPECT_EQ(option.Len, 16);
    EXPECT_EQ(option.Block, 8);
}

TEST_F(OptionTest, SaveWritesItsFourKeysInDecimalAndKeepsTheRest)
{
    WriteFile(path, "[SysOption]\r\nMemberPortNo=9000\r\n[DoorlockOption]\r\nDelayMinutes=5\r\nLen=0x10\r\n");
    option.Load();
    option.PortName = "USB";
    option.Block = 12;
    option.Save();
    // Len is rewritten in place as decimal 16, the keys absent from the file are appended after
    // DelayMinutes, and the other section is kept as it was.
    EXPECT_EQ(ReadFile(path), "[SysOption]\r\nMemberPortNo=9000\r\n[DoorlockOption]\r\nDelayMinutes=5\r\nLen=16\r\n"
                              "PortName=USB\r\nBlock=12\r\nPassword=FFFFFFFFFFFF\r\n");
}

TEST_F(OptionTest, SaveWithoutRoomForAllKeysLeavesTheFileAsItWas)
{
    // Room for the first key (a shorter port name), not for the keys after it.
    const std::string before = "[DoorlockOption]\r\nPortName=COM1\r\n";
    WriteFile(path, before);
    option.Load();
    option.PortName = "USB";
    // The limit is the old file's size, so "USB", one character shorter than "COM1", fits but the
    // appended keys do not.
    const int status = WriteIniWithFileSizeLimit(static_cast<off_t>(before.size()), path, [&] { option.Save(); });
    EXPECT_EQ(status, 1); // failed naming the file
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(OptionTest, PortNumbersOfTheSevenNamesOnly)
{
    const std::pair<const char *, std::int32_t> known[] = {{"USB", -1}, {"COM1", 0}, {"COM2", 1}, {"COM3", 2},
                                                           {"COM4", 3}, {"COM5", 4}, {"COM6", 5}};
    for (const auto &[name, number] : known) {
        SCOPED_TRACE(name);
        option.PortName = name;
        EXPECT_EQ(option.GetPortNumber(), number);
    }
    // Only the exact upper-case names count: lower case, a leading space, an empty name or COM7
    // gives no port.
    for (const char *name : {"com1", "", "COM7", " COM1", "usb"}) {
        SCOPED_TRACE(name);
        option.PortName = name;
        EXPECT_EQ(option.GetPortNumber(), std::nullopt);
    }
}

} // namespace
