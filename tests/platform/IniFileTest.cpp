/*
 * Tests TIniFile on a temporary file. Reading treats a missing file as empty, matches names
 * without case, strips blanks and quotes, lets the first duplicate section or key win, and reads
 * integers with hex prefixes and booleans as integers. Writing changes only the affected line,
 * adds new keys at the end of their section, creates a missing file with CR LF line ends and keeps
 * permissions. A failed write leaves the file unchanged with no ".tmp~" file behind. A TIniBatch
 * must give the same bytes as its writes done one at a time.
 */
#include "platform/IniFile.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::TIniFile;
using namespace testing_support;

class IniFileTest : public ::testing::Test {
  protected:
    // Each test gets a fresh directory; the ini file exists only once a test writes it.
    TTempDir dir;
    std::string path = dir.File("Option.ini");
};

TEST_F(IniFileTest, MissingFileReadsAsEmpty)
{
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("SysOption", "Password", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("SysOption", "MemberPortNo", 8883), 8883);
    EXPECT_FALSE(ini.ValueExists("SysOption", "Password"));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(IniFileTest, NamesMatchWithoutCaseAndBlanksAreDropped)
{
    WriteFile(path, "; comment\r\n[sysoption]\r\n  memberportno =  0x22B6  \r\nName= \"quoted value\" \r\n"
                    "Empty=\r\n[Other]\r\nMemberPortNo=1\r\n");
    const TIniFile ini(path);
    // The blanks around the value are dropped, and 0x22B6 reads as 8886.
    EXPECT_EQ(ini.ReadInteger("SysOption", "MemberPortNo", 0), 8886);
    // Section and key names match in any case, and the quotes around the value are removed.
    EXPECT_EQ(ini.ReadString("SYSOPTION", "name", ""), "quoted value");
    // An empty value gives the empty string, not the default, and the key counts as existing.
    EXPECT_EQ(ini.ReadString("SysOption", "Empty", "dflt"), "");
    EXPECT_TRUE(ini.ValueExists("SysOption", "Empty"));
    EXPECT_EQ(ini.ReadInteger("Other", "MemberPortNo", 0), 1);
}

TEST_F(IniFileTest, FirstSectionAndFirstKeyWin)
{
    WriteFile(path, "[A]\nK=1\nK=2\n[A]\nK=3\nL=4\n");
    const TIniFile ini(path);
    // The second K in the first [A] section is never read.
    EXPECT_EQ(ini.ReadString("A", "K", ""), "1");
    // The repeated [A] is ignored as a whole, so its L is not found.
    EXPECT_EQ(ini.ReadString("A", "L", "none"), "none");
}

TEST_F(IniFileTest, BooleansAreWholeNumbers)
{
    // Two is any nonzero value, yes is not an integer, and $1 is hexadecimal 1.
    WriteFile(path, "[D]\nTwo=2\nYes=yes\nZero=0\nHex=$1\n");
    const TIniFile ini(path);
    EXPECT_TRUE(ini.ReadBool("D", "Two", false));
    EXPECT_FALSE(ini.ReadBool("D", "Yes", false));
    EXPECT_TRUE(ini.ReadBool("D", "Yes", true)); // a value that does not read gives the default
    EXPECT_FALSE(ini.ReadBool("D", "Zero", true));
    EXPECT_TRUE(ini.ReadBool("D", "Hex", false));
    EXPECT_TRUE(ini.ReadBool("D", "Missing", true));
}

TEST_F(IniFileTest, WritingAKeyChangesOnlyItsLine)
{
    const std::string before = "; keep me\r\n[SysOption]\r\nPassword=old\r\nmemberportno = 1\r\n\r\n"
                               "[DoorlockOption]\r\nPortName=USB\r\n";
    WriteFile(path, before);
    TIniFile ini(path);
    ini.WriteInteger("SysOption", "MemberPortNo", 8883);
    // The rewritten line takes the caller's spelling of the key and loses the blanks around '=',
    // while the other lines and their CR LF line ends stay as they were.
    EXPECT_EQ(ReadFile(path), "; keep me\r\n[SysOption]\r\nPassword=old\r\nMemberPortNo=8883\r\n\r\n"
                              "[DoorlockOption]\r\nPortName=USB\r\n");
}

TEST_F(IniFileTest, NewKeyGoesToTheEndOfItsSection)
{
    WriteFile(path, "[SysOption]\nPassword=x\n\n[DoorlockOption]\nPortName=USB");
    TIniFile ini(path);
    ini.WriteString("SysOption", "ScanPortNo", "8881");
    ini.WriteBool("DoorlockOption", "SaveDoorlockRecord", true);
    ini.WriteString("New", "Key", "v");
    // The new key goes after the section's last key, before the blank line; the unended last line
    // gets "\n"; an unknown section is appended at the end; true is written as 1.
    EXPECT_EQ(ReadFile(path), "[SysOption]\nPassword=x\nScanPortNo=8881\n\n[DoorlockOption]\nPortName=USB\n"
                              "SaveDoorlockRecord=1\n[New]\nKey=v\n");
}

TEST_F(IniFileTest, ALastLineEndingInACarriageReturnReadsTheSameAfterAWrite)
{
    WriteFile(path, "[A]\nK=v\r");
    TIniFile ini(path);
    const std::string before = ini.ReadString("A", "K", "");
    ini.WriteString("A", "L", "1");
    EXPECT_EQ(ini.ReadString("A", "K", ""), before);
    EXPECT_EQ(ini.ReadString("A", "L", ""), "1");
    // The lone CR stays on K's line, which is ended with CR LF, so K reads as before; the new key
    // follows with LF.
    EXPECT_EQ(ReadFile(path), "[A]\nK=v\r\r\nL=1\n");
}

TEST_F(IniFileTest, MissingFileIsCreatedWithProfileLineEnds)
{
    TIniFile ini(path);
    ini.WriteString("SysOption", "Password", "p");
    ini.WriteInteger("SysOption", "DoorlockPortNo", 8886);
    // A new file gets CR LF line ends.
    EXPECT_EQ(ReadFile(path), "[SysOption]\r\nPassword=p\r\nDoorlockPortNo=8886\r\n");
    EXPECT_EQ(ini.ReadString("SysOption", "Password", ""), "p");
}

TEST_F(IniFileTest, ReadOnlyFileFailsNamingTheFileAndStaysUnchanged)
{
    WriteFile(path, "[SysOption]\r\nPassword=old\r\n");
    ::chmod(path.c_str(), 0444);
    TIniFile ini(path);
    try {
        ini.WriteString("SysOption", "Password", "new");
        FAIL() << "no error";
    } catch (const platform::EIniFileError &e) {
        // The message names the file's full path.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadFile(path), "[SysOption]\r\nPassword=old\r\n");
}

TEST_F(IniFileTest, UnwritableDirectoryFailsAndLeavesNoTemporaryFile)
{
    // The directory "missing" does not exist, so the write cannot create the file.
    TIniFile ini(dir.File("missing/Option.ini"));
    EXPECT_THROW(ini.WriteString("S", "K", "V"), platform::EIniFileError);

    WriteFile(path, "[S]\nK=1\n");
    TIniFile ok(path);
    ok.WriteString("S", "K", "2");
    // A successful write leaves no temporary file behind either.
    EXPECT_FALSE(FileExists(path + ".tmp~"));
}

TEST_F(IniFileTest, WriteKeepsThePermissions)
{
    WriteFile(path, "[S]\nK=1\n");
    ::chmod(path.c_str(), 0640);
    TIniFile(path).WriteString("S", "K", "2");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(IniFileTest, ABatchGivesTheBytesOfSingleWritesInARow)
{
    const struct {
        const char *what;
        const char *content; // nullptr: no file
    } cases[] = {
        {"no file", nullptr},
        {"empty file", ""},
        {"profile file", "; keep me\r\n[SysOption]\r\nPassword=old\r\n\r\n[DoorlockOption]\r\nPortName=USB\r\n"},
        {"line feeds, last line without its end", "[sysoption]\nmemberportno = 1\n\n[DoorlockOption]\nLen=16"},
        {"last line ends in a carriage return", "[DoorlockOption]\nLen=16\r"},
        {"only a section line", "[Extra]"},
    };
    // A value with a line end adds a section that the key after it goes to.
    const auto fill = [](auto &target) {
        target.WriteString("SysOption", "Password", "new");
        target.WriteInteger("sysoption", "MemberPortNo", -8883);
        target.WriteBool("DoorlockOption", "UseNativeDoorlockDb", true);
        target.WriteString("Extra", "Note", "a\r\n[Later]");
        target.WriteString("Later", "Key", "v");
        // The same key in another case must replace "new", not add a second line.
        target.WriteString("SysOption", "PASSWORD", "newer");
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string single = dir.File(std::string(c.what) + " single.ini");
        const std::string batched = dir.File(std::string(c.what) + " batch.ini");
        if (c.content) {
            WriteFile(single, c.content);
            WriteFile(batched, c.content);
        }
        TIniFile one(single);
        fill(one);
        platform::TIniBatch batch;
        fill(batch);
        // Applies every change of the batch in a single rewrite of the file.
        TIniFile(batched).Write(batch);
        EXPECT_EQ(ReadFile(batched), ReadFile(single));
    }
}

TEST_F(IniFileTest, ABatchWithoutRoomForAllItsKeysLeavesTheFileAsItWas)
{
    // The first key alone would fit (its value is shorter), the second would not.
    const std::string before = "[SysOption]\r\nPassword=old-password\r\n";
    WriteFile(path, before);
    // The size limit equals the file's current length, so the longer result cannot be written.
    const int status = WriteIniWithFileSizeLimit(static_cast<off_t>(before.size()), path, [&] {
        TIniFile(path).Write(platform::TIniBatch()
                                 .WriteString("SysOption", "Password", "new")
                                 .WriteInteger("SysOption", "DoorlockPortNo", 8886));
    });
    EXPECT_EQ(status, 1); // failed naming the file
    // All or nothing: the first key's change is not kept either.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(FileExists(path + ".tmp~"));
}
