// The simulated police guest reader, loaded from a copy in a temporary directory, where it reads
// its guest file.

#include "platform/SharedLibrary.h"
#include "sdk/police_device.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using TFields = std::array<std::string, 12>;

// Loads the simulated reader from a copy in a temporary directory and resolves only
// police_scan_guest. The guest file is then looked up beside that copy and starts absent in every
// test.
class PoliceSimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fs::copy_file(POLICE_SIMULATOR_LIB, dir.File("libpolice.so"));
        library = std::make_unique<platform::TSharedLibrary>(dir.File("libpolice.so"));
        ASSERT_TRUE(library->IsOpen()) << library->Error();
        scan = reinterpret_cast<decltype(&police_scan_guest)>(library->Symbol("police_scan_guest"));
        ASSERT_TRUE(scan);
    }

    // The record's fields in the order of the structure.
    static TFields Fields(const police_guest &g)
    {
        // The twelve pointers are listed in the structure's order, so TFields compares field by
        // field. A null pointer becomes "(null)" so it cannot be confused with an empty value.
        const std::array<const char *, 12> fields = {g.room_no,      g.enter_time,    g.reserved1, g.id_card_no,
                                                     g.name,         g.nationality,   g.gender,    g.reserved2,
                                                     g.country_code, g.province_code, g.address,   g.birthday};
        TFields text;
        for (std::size_t i = 0; i < fields.size(); ++i)
            text[i] = fields[i] ? fields[i] : "(null)";
        return text;
    }

    std::string GuestFile() const { return dir.File("police-guest.ini"); }

    TTempDir dir;
    std::unique_ptr<platform::TSharedLibrary> library;
    decltype(&police_scan_guest) scan = nullptr;
};

TEST_F(PoliceSimulatorTest, ExportsVersionOneAndNoOptionsDialog)
{
    const auto version = reinterpret_cast<decltype(&police_abi_version)>(library->Symbol("police_abi_version"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version(), 1);
    // The reader exports its version, 1, but no options dialog, so Symbol gives nullptr for
    // police_show_options.
    EXPECT_EQ(library->Symbol("police_show_options"), nullptr);
}

TEST_F(PoliceSimulatorTest, NoGuestSectionIsNoGuest)
{
    const struct {
        const char *what;
        const char *content; // nullptr: no file
    } cases[] = {
        {"no file", nullptr},
        {"empty file", ""},
        {"keys in another section", "[Other]\nName=张三\n"},
        {"keys before any section", "Name=张三\n"},
        {"commented-out section", ";[Guest]\nName=张三\n"},
    };
    // Each case starts with no file and must give a null record, which is how the reader reports
    // that there is no guest.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(GuestFile());
        if (c.content)
            WriteFile(GuestFile(), c.content);
        EXPECT_EQ(scan(), nullptr);
    }
    fs::remove(GuestFile());
    // A directory in the guest file's place also gives no guest rather than a failure.
    fs::create_directory(GuestFile());
    EXPECT_EQ(scan(), nullptr) << "a directory in the file's place";
}

TEST_F(PoliceSimulatorTest, FullRecordGivesEveryFieldInOrder)
{
    // The keys are written in reverse order, so a result in structure order shows that the file's
    // key order does not matter.
    WriteFile(GuestFile(), "[Guest]\n"
                           "Birthday=1990-01-01\n"
                           "Address=北京市东城区王府井大街1号\n"
                           "ProvinceCode=11\n"
                           "CountryCode=156\n"
                           "Reserved2=b\n"
                           "Gender=1\n"
                           "Nationality=汉\n"
                           "Name=张三\n"
                           "IdCardNo=110101199001011234\n"
                           "Reserved1=a\n"
                           "EnterTime=2024-05-01 14:00:00\n"
                           "RoomNo=0101\n");
    const police_guest *guest = scan();
    ASSERT_NE(guest, nullptr);
    EXPECT_EQ(Fields(*guest), (TFields{"0101", "2024-05-01 14:00:00", "a", "110101199001011234", "张三", "汉", "1", "b",
                                       "156", "11", "北京市东城区王府井大街1号", "1990-01-01"}));
}

// The spellings an operator may use: a byte order mark, CRLF, comments, blanks, any letter case,
// the structure's own key names; the first line of a key counts and a key not given is "".
TEST_F(PoliceSimulatorTest, LooseSpellingsReadAndMissingKeysAreEmpty)
{
    // Gender=9 under [Other] is ignored. "[ guest ]" is taken as the guest section. room_no and
    // ID_CARD_NO match by structure name in any case. NAME=李四 comes before name=second and wins.
    WriteFile(GuestFile(), "\xEF\xBB\xBF; the guest at the desk\r\n"
                           "[Other]\r\n"
                           "Gender=9\r\n"
                           "[ guest ]\r\n"
                           "  room_no =  0102  \r\n"
                           "ID_CARD_NO=110101199001011234\r\n"
                           "; Name=commented out\r\n"
                           "NAME=李四\r\n"
                           "name=second\r\n"
                           "gender=2\r\n");
    const police_guest *guest = scan();
    ASSERT_NE(guest, nullptr);
    // Keys that are not given come back as empty strings, not null pointers.
    EXPECT_EQ(Fields(*guest), (TFields{"0102", "", "", "110101199001011234", "李四", "", "2", "", "", "", "", ""}));
}

TEST_F(PoliceSimulatorTest, EachScanReadsTheFileAfresh)
{
    WriteFile(GuestFile(), "[Guest]\nName=张三\n");
    // Each call reads the file again, so later edits and the file's removal show in the next
    // result.
    const police_guest *first = scan();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "张三");

    WriteFile(GuestFile(), "[Guest]\nName=李四\nRoomNo=0202\n");
    const police_guest *second = scan();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->name, "李四");
    EXPECT_STREQ(second->room_no, "0202");

    fs::remove(GuestFile());
    EXPECT_EQ(scan(), nullptr);
}

} // namespace
