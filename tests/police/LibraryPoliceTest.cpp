// The guest reader library binding, against test libraries built with the published header: the
// record the library holds reaches the host field by field, and a library that cannot be used
// means no guest.

#include "common/LogFileUnit.h"
#include "platform/SharedLibrary.h"
#include "police/LibraryPoliceUnit.h"
#include "tests/common/LogStamp.h"
#include "tests/common/TempDir.h"
#include "tests/common/UnusableLibraryCase.h"
#include "tests/police/FakePoliceLibrary.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace testing_support;

namespace {

// Subfolder names such as "police-fake/" are appended directly to this folder, and each subfolder
// holds one built variant of libpolice.so.
const std::string kLibraries = FAKE_LIBRARIES;

// The log's lines with their time stamps taken off.
std::vector<std::string> LogLines(const std::string &path)
{
    std::vector<std::string> lines;
    const std::string text = FileExists(path) ? ReadFile(path) : "";
    // Lines are separated by CRLF, and each begins with a stamp of kStampLength characters that is
    // cut off here.
    for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        lines.push_back(text.substr(start + kStampLength, end - start - kStampLength));
    }
    return lines;
}

class LibraryPoliceTest : public ::testing::Test {
  protected:
    // By default the fixture uses the variant that has the settings dialog; derived fixtures pass
    // another subfolder.
    explicit LibraryPoliceTest(const std::string &folder = "police-fake/") : folder_(kLibraries + folder) {}

    void SetUp() override
    {
        // A library that fails to load writes its reason to the log, so the log text is shown when
        // this check fails.
        ASSERT_TRUE(device.Loaded()) << ReadFile(logName);
        // The same path gives the same loaded library, so this reaches the device's state.
        platform::TSharedLibrary library(folder_ + "libpolice.so");
        fake_police::TStateExport stateOf = nullptr;
        ASSERT_TRUE(library.Find("FakePoliceState", stateOf)) << library.Error();
        // The loaded library and its static state outlive each fixture, so the state is reset here
        // to keep one test's scripted guest and counters out of the next.
        state = stateOf();
        *state = {};
    }

    TTempDir dir;
    std::string logName = dir.File("test.LOG");
    host::TLogFile log{logName};
    std::string folder_;
    // Members are initialized in declaration order, and device comes after folder_ and log, so it
    // is built with the folder filled in and the log open.
    police::TLibraryPolice device{folder_, log};
    fake_police::TState *state = nullptr;
};

TEST_F(LibraryPoliceTest, TheGuestReachesTheHostFieldByFieldInItsOrder)
{
    // The initializer follows police_guest's field order: room, enter time, first reserved, ID
    // card number, name, nationality, gender, second reserved, country, province, address and
    // birthday.
    state->guest = {"0101",   "2026-12-16 14:00:00", "r1",        "110101199001011234", "张三", "汉", "1", "r2", "CHN",
                    "110000", "北京市东城区",        "1990-01-01"};
    state->hasGuest = true;
    const police::TGuestInfo *guest = device.ScanGuest();
    ASSERT_NE(guest, nullptr);
    // IdCardTypeID 11 is not part of the library's record, and SalutationID 2 is gender 1 plus
    // one.
    EXPECT_EQ(police::GuestInfoToXml(guest),
              "<Guest><RoomNo>0101</RoomNo><EnterTime>2026-12-16 14:00:00</EnterTime><IdCardTypeID>11</IdCardTypeID>"
              "<IdCardNo>110101199001011234</IdCardNo><Name>张三</Name><Nationality>汉</Nationality>"
              "<GenderID>1</GenderID><SalutationID>2</SalutationID><CountryCode>CHN</CountryCode>"
              "<ProvinceCode>110000</ProvinceCode><Address>北京市东城区</Address><Birthday>1990-01-01</Birthday>"
              "</Guest>");
    EXPECT_EQ(guest->Reserved1, "r1");
    EXPECT_EQ(guest->Reserved2, "r2");

    // The record is the host's own copy: the library may change or free its strings afterwards.
    state->guest.name = "李四";
    EXPECT_EQ(guest->Name, "张三");
    EXPECT_EQ(device.ScanGuest()->Name, "李四");
    // Each ScanGuest call reaches police_scan_guest exactly once.
    EXPECT_EQ(state->scans, 2);
}

TEST_F(LibraryPoliceTest, NoGuestAndMissingFields)
{
    // With hasGuest false the library answers null, and ScanGuest passes that on as null.
    EXPECT_EQ(device.ScanGuest(), nullptr);
    // A field the library leaves NULL reads as empty text.
    state->guest.gender = "0";
    state->hasGuest = true;
    const police::TGuestInfo *guest = device.ScanGuest();
    ASSERT_NE(guest, nullptr);
    EXPECT_EQ(guest->RoomNo, "");
    EXPECT_EQ(guest->Birthday, "");
    EXPECT_EQ(guest->Gender, "0");
}

TEST_F(LibraryPoliceTest, TheSettingsDialogReachesTheLibrary)
{
    device.ShowOptionDialog();
    EXPECT_EQ(state->optionsShown, 1);
}

class LibraryWithoutDialogTest : public LibraryPoliceTest {
  protected:
    LibraryWithoutDialogTest() : LibraryPoliceTest("police-plain/") {}
};

TEST_F(LibraryWithoutDialogTest, TheSettingsDialogIsOptional)
{
    device.ShowOptionDialog();
    EXPECT_EQ(state->optionsShown, 0);
    // A missing optional export is no error: ShowOptionDialog does nothing and writes nothing to
    // the log.
    EXPECT_EQ(LogLines(logName), std::vector<std::string>{});
}

class UnusableLibraryTest : public ::testing::TestWithParam<TUnusableLibraryCase> {};

TEST_P(UnusableLibraryTest, OneLogEntryAndNeverAGuest)
{
    TTempDir dir;
    host::TLogFile log(dir.File("test.LOG"));
    // An empty library name points at the empty temporary folder, where no libpolice.so exists.
    const std::string folder = GetParam().library[0] ? kLibraries + GetParam().library : dir.Path();
    police::TLibraryPolice device(folder, log);
    EXPECT_FALSE(device.Loaded());
    EXPECT_EQ(device.ScanGuest(), nullptr);
    device.ShowOptionDialog();

    const std::vector<std::string> lines = LogLines(dir.File("test.LOG"));
    ASSERT_EQ(lines.size(), 1u);
    // Calling rfind from position 0 checks only for a prefix, because the loader's message follows
    // it.
    EXPECT_EQ(lines[0].rfind("Unable to load the police library: " + folder + "libpolice.so: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, UnusableLibraryTest,
    ::testing::Values(TUnusableLibraryCase{"NoLibrary", "", "cannot open shared object file"},
                      TUnusableLibraryCase{"MissingExport", "police-partial/", "undefined symbol: police_scan_guest"},
                      TUnusableLibraryCase{"OtherVersion", "police-v2/", "interface version 2, this program needs 1"}),
    UnusableLibraryCaseName);

} // namespace
