// The simulated door-lock encoder, loaded from a copy in a temporary directory, where it keeps
// its card and its card counter.

#include "platform/SharedLibrary.h"
#include "sdk/doorlock_device.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Loads the simulated encoder from a copy in a temporary directory, so its card file and counter
// file are created there and start absent in every test. Load resolves the write, read and erase
// exports that the helpers call.
class DoorlockSimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fs::copy_file(DOORLOCK_SIMULATOR_LIB, dir.File("libdoorlock.so"));
        Load();
    }

    // Can be called again after library.reset(), to load the library anew. A failed ASSERT here
    // returns only from Load, not from the calling test.
    void Load()
    {
        library = std::make_unique<platform::TSharedLibrary>(dir.File("libdoorlock.so"));
        ASSERT_TRUE(library->IsOpen()) << library->Error();
        // Each export is cast to the exact signature declared in doorlock_device.h.
        write = reinterpret_cast<decltype(&doorlock_write_card)>(library->Symbol("doorlock_write_card"));
        read = reinterpret_cast<decltype(&doorlock_read_card)>(library->Symbol("doorlock_read_card"));
        erase = reinterpret_cast<decltype(&doorlock_erase_card)>(library->Symbol("doorlock_erase_card"));
        ASSERT_TRUE(write && read && erase);
    }

    // A card for room 0101 of building 00, floor 01; cardNo is set to 0 first, as the host does.
    int Write(long long &cardNo, const char *guestName = "张三", int isCopy = 0, const char *roomNo = "0101")
    {
        // Clearing cardNo first shows whether a failed or refused write touched it: it must stay
        // 0.
        cardNo = 0;
        return write("R100", "00", "01", roomNo, guestName, "2024-05-01 14:00:00", "2024-05-01 14:00:00",
                     "2024-05-03 12:00:00", "2024-05-03 12:00:00", isCopy, &cardNo);
    }

    int Read(long long &cardNo)
    {
        cardNo = 0;
        return read(&cardNo);
    }

    std::string CardFile() const { return dir.File("doorlock-card.txt"); }
    std::string CounterFile() const { return dir.File("doorlock-cardno.txt"); }

    TTempDir dir;
    std::unique_ptr<platform::TSharedLibrary> library;
    decltype(&doorlock_write_card) write = nullptr;
    decltype(&doorlock_read_card) read = nullptr;
    decltype(&doorlock_erase_card) erase = nullptr;
};

// Each of the three no-argument exports is called once and must not crash. doorlock_show_options
// is not exported, so Symbol gives nullptr for it.
TEST_F(DoorlockSimulatorTest, ExportsVersionOneAndNoOptionsDialog)
{
    const auto version = reinterpret_cast<decltype(&doorlock_abi_version)>(library->Symbol("doorlock_abi_version"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version(), 1);
    for (const char *name : {"doorlock_open", "doorlock_beep", "doorlock_close"}) {
        SCOPED_TRACE(name);
        const auto call = reinterpret_cast<void (*)()>(library->Symbol(name));
        ASSERT_TRUE(call);
        call();
    }
    EXPECT_EQ(library->Symbol("doorlock_show_options"), nullptr);
}

// The first card gets number 1 and the counter file then reads "1\n". Every argument appears in
// the card file under its own key, in argument order.
TEST_F(DoorlockSimulatorTest, WrittenCardsHoldEveryFieldAndTheNextNumber)
{
    long long cardNo = -1;
    ASSERT_EQ(Write(cardNo), 1);
    EXPECT_EQ(cardNo, 1);
    EXPECT_EQ(ReadFile(CardFile()), "[Card]\n"
                                    "RegisterId=R100\n"
                                    "BuildingCode=00\n"
                                    "FloorCode=01\n"
                                    "RoomNo=0101\n"
                                    "GuestName=张三\n"
                                    "StartTime=2024-05-01 14:00:00\n"
                                    "StartTime2=2024-05-01 14:00:00\n"
                                    "EndTime=2024-05-03 12:00:00\n"
                                    "EndTime2=2024-05-03 12:00:00\n"
                                    "IsCopy=0\n"
                                    "CardNo=1\n");
    EXPECT_EQ(ReadFile(CounterFile()), "1\n");

    // A copy card of the same stay gets a number of its own.
    ASSERT_EQ(Write(cardNo, "张三", 1), 1);
    EXPECT_EQ(cardNo, 2);
    const std::string copy = ReadFile(CardFile());
    // The copy card replaces the first one in the card file, so only IsCopy=1 and CardNo=2 differ
    // at its end.
    EXPECT_NE(copy.find("\nIsCopy=1\nCardNo=2\n"), std::string::npos) << copy;
    EXPECT_EQ(ReadFile(CounterFile()), "2\n");

    // Reading returns 1 and the number of the card now in the file, here the copy's 2.
    EXPECT_EQ(Read(cardNo), 1);
    EXPECT_EQ(cardNo, 2);
}

TEST_F(DoorlockSimulatorTest, EraseRemovesTheCardAndThenFindsNone)
{
    long long cardNo = 0;
    ASSERT_EQ(Write(cardNo), 1);
    // Erase returns 1 when it removes a card and 0 when there is none, after which a read returns
    // 0 and leaves cardNo at 0.
    EXPECT_EQ(erase(), 1);
    EXPECT_FALSE(FileExists(CardFile()));
    EXPECT_EQ(Read(cardNo), 0);
    EXPECT_EQ(cardNo, 0);
    EXPECT_EQ(erase(), 0);

    // The counter goes on where it was.
    ASSERT_EQ(Write(cardNo), 1);
    // Erasing does not reset the counter: after card 1 the next card is 2.
    EXPECT_EQ(cardNo, 2);
}

TEST_F(DoorlockSimulatorTest, CardFileAsFoundIsReadOrIsADeviceError)
{
    const struct {
        const char *what;
        const char *content;
        // Only the sign of a failing result is fixed, so negative results are folded to -1 before
        // comparing.
        int result; // 1, 0 or -1 for any negative result
        long long cardNo;
    } cases[] = {
        {"written by hand", "[Card]\nRoomNo=0101\nCardNo=77\n", 1, 77},
        {"CRLF and blanks", "[Card]\r\n CardNo = 5 \r\n", 1, 5},
        {"no [Card] section", "CardNo=5\n", -1, 0},
        {"number in another section", "[Other]\nCardNo=5\n", -1, 0},
        {"number not whole", "[Card]\nCardNo=5x\n", -1, 0},
        {"no number", "[Card]\nRoomNo=0101\n", -1, 0},
        {"empty", "", -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(CardFile(), c.content);
        long long cardNo = 0;
        const int result = Read(cardNo);
        EXPECT_EQ(result < 0 ? -1 : result, c.result);
        EXPECT_EQ(cardNo, c.cardNo);
    }
}

// A card file that is there but cannot be read or removed is never taken for no card.
TEST_F(DoorlockSimulatorTest, ADirectoryInTheCardsPlaceIsADeviceError)
{
    // A directory named like the card file makes both read and erase fail rather than report no
    // card. Erase leaves the directory in place.
    fs::create_directory(CardFile());
    long long cardNo = 0;
    EXPECT_LT(Read(cardNo), 0);
    EXPECT_EQ(cardNo, 0);
    EXPECT_LT(erase(), 0);
    EXPECT_TRUE(fs::is_directory(CardFile()));
}

TEST_F(DoorlockSimulatorTest, AValueWithALineBreakIsRefusedAndNothingIsWritten)
{
    const struct {
        const char *what;
        const char *guestName;
        const char *roomNo;
    } cases[] = {
        {"line feed in the guest name", "张\n三", "0101"},
        {"carriage return in the room", "张三", "01\r01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        long long cardNo = 0;
        // A CR or LF in any value gives 0, not a negative result, and neither file is created. The
        // later write getting 1 shows that no number was used up.
        EXPECT_EQ(Write(cardNo, c.guestName, 0, c.roomNo), 0);
        EXPECT_EQ(cardNo, 0);
        EXPECT_FALSE(FileExists(CardFile()));
        EXPECT_FALSE(FileExists(CounterFile()));
    }
    long long cardNo = 0;
    ASSERT_EQ(Write(cardNo), 1);
    EXPECT_EQ(cardNo, 1);
}

TEST_F(DoorlockSimulatorTest, TheCounterFileCarriesTheNumberAcrossLoads)
{
    // With the counter at 41 the next card is 42. After reloading, the card is 43, so the number
    // comes from the file and not from memory in the loaded library.
    WriteFile(CounterFile(), "41\n");
    long long cardNo = 0;
    ASSERT_EQ(Write(cardNo), 1);
    EXPECT_EQ(cardNo, 42);

    // Unloads the library before Load opens the copy again.
    library.reset();
    Load();
    ASSERT_EQ(Write(cardNo), 1);
    EXPECT_EQ(cardNo, 43);
    EXPECT_EQ(ReadFile(CounterFile()), "43\n");
}

// A write that cannot be done leaves the card and the counter as they were and no temporary
// file; once the obstacle is gone the next card gets the next number, none skipped.
struct TWriteFailure {
    const char *what;
    const char *path;     // what stands in the way, in the library's directory
    const char *obstacle; // "dir", "full" (a link to /dev/full) or text for the file
};

// Google Test uses this to print a parameter in failure messages; here it prints only its what
// text.
void PrintTo(const TWriteFailure &failure, std::ostream *os)
{
    *os << failure.what;
}

class DoorlockWriteFailureTest : public DoorlockSimulatorTest, public ::testing::WithParamInterface<TWriteFailure> {};

TEST_P(DoorlockWriteFailureTest, LeavesBothFilesAndNoTemporaryFile)
{
    long long cardNo = 0;
    ASSERT_EQ(Write(cardNo), 1);
    // Kept so the test can check that the failed write changed neither file, and so it can restore
    // them afterwards.
    const std::string cardBefore = ReadFile(CardFile()), counterBefore = ReadFile(CounterFile());

    const std::string blocked = dir.File(GetParam().path), obstacle = GetParam().obstacle;
    // Clears the path first, because creating the directory or the link fails on an existing
    // entry.
    fs::remove(blocked);
    if (obstacle == "dir")
        fs::create_directory(blocked);
    else if (obstacle == "full")
        fs::create_symlink("/dev/full", blocked);
    else
        WriteFile(blocked, obstacle);

    EXPECT_LT(Write(cardNo, "李四"), 0);
    EXPECT_EQ(cardNo, 0);
    for (const std::string &file : {CardFile(), CounterFile()}) {
        SCOPED_TRACE(file);
        // symlink_status does not follow links, so a leftover .tmp counts even when it is a link
        // to /dev/full.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file + ".tmp")));
        // The blocked file holds the obstacle itself, so its content is not compared.
        if (file != blocked) {
            EXPECT_EQ(ReadFile(file), file == CardFile() ? cardBefore : counterBefore);
        }
    }

    // remove_all also removes an obstacle that is a directory. Restoring the saved content puts
    // the counter back at 1 before the next write.
    fs::remove_all(blocked);
    if (blocked == CardFile() || blocked == CounterFile())
        WriteFile(blocked, blocked == CardFile() ? cardBefore : counterBefore);
    ASSERT_EQ(Write(cardNo), 1);
    // Card 2 after card 1 and the failed write shows that the failure consumed no number.
    EXPECT_EQ(cardNo, 2);
}

// Two rows block the card or counter file itself. Two put /dev/full at the .tmp path beside each
// file. One leaves the counter file unreadable as a number. Each test takes its name from its what
// field.
INSTANTIATE_TEST_SUITE_P(Obstacles, DoorlockWriteFailureTest,
                         ::testing::Values(TWriteFailure{"CardFileIsADirectory", "doorlock-card.txt", "dir"},
                                           TWriteFailure{"CardOnAFullDisk", "doorlock-card.txt.tmp", "full"},
                                           TWriteFailure{"CounterOnAFullDisk", "doorlock-cardno.txt.tmp", "full"},
                                           TWriteFailure{"CounterFileIsADirectory", "doorlock-cardno.txt", "dir"},
                                           TWriteFailure{"CounterFileGarbled", "doorlock-cardno.txt", "1x\n"}),
                         [](const auto &row) { return std::string(row.param.what); });

} // namespace
