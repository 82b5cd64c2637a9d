// The simulated reader, loaded from a copy in a temporary directory, where it keeps its card.

#include "member/RFL32.h"
#include "platform/SharedLibrary.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

using namespace testing_support;

namespace {

class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The copy places the library in the temporary directory, where it keeps its card file, so
        // each test starts with a blank card.
        std::filesystem::copy_file(SIMULATOR_LIB, dir.File("librfl32.so"));
        library = std::make_unique<platform::TSharedLibrary>(dir.File("librfl32.so"));
        // A failed load stops the test and shows the loader's message.
        ASSERT_TRUE(library->IsOpen()) << library->Error();
        OpenPort = reinterpret_cast<member::rfl32::TOpenPort>(library->Symbol("OpenPort"));
        ClosePort = reinterpret_cast<member::rfl32::TClosePort>(library->Symbol("ClosePort"));
        MwReadcard = reinterpret_cast<member::rfl32::TMwReadcard>(library->Symbol("MwReadcard"));
        // All three exports must resolve, because every test calls them directly.
        ASSERT_TRUE(OpenPort && ClosePort && MwReadcard);
    }

    // One card operation on an open port; returns the library's result and its reply text.
    std::int32_t Card(std::int32_t handle, const std::string &dataHex, const std::string &keyHex, unsigned sector,
                      unsigned block, unsigned mode, std::string &reply)
    {
        // Data shorter than 32 hex digits leaves the remaining bytes zero, so an empty string
        // sends an all-zero block; the key text must supply six hex pairs.
        unsigned char data[16] = {}, key[6] = {};
        for (std::size_t i = 0; i < 16 && 2 * i < dataHex.size(); ++i)
            data[i] = static_cast<unsigned char>(std::stoi(dataHex.substr(2 * i, 2), nullptr, 16));
        for (std::size_t i = 0; i < 6; ++i)
            key[i] = static_cast<unsigned char>(std::stoi(keyHex.substr(2 * i, 2), nullptr, 16));
        char buffer[56] = {};
        const std::int32_t r = MwReadcard(handle, data, key, buffer, static_cast<unsigned char>(sector),
                                          static_cast<unsigned char>(block), static_cast<unsigned char>(mode));
        // strnlen bounds the reply at the 56-byte buffer in case the library fills it without a
        // terminator.
        reply.assign(buffer, ::strnlen(buffer, sizeof(buffer)));
        return r;
    }

    TTempDir dir;
    std::unique_ptr<platform::TSharedLibrary> library;
    member::rfl32::TOpenPort OpenPort = nullptr;
    member::rfl32::TClosePort ClosePort = nullptr;
    member::rfl32::TMwReadcard MwReadcard = nullptr;
    const std::string factoryKey = "FFFFFFFFFFFF";
    const std::string block12345678 = "12345678FFFFFFFFFFFFFFFFFFFFFFFF";
};

TEST_F(SimulatorTest, PortsUsbAndCom1ToCom6Open)
{
    // Port numbers -1 to 5 are USB and COM1 to COM6 in the option's numbering, and each open gives
    // a handle above 1.
    for (std::int32_t port = -1; port <= 5; ++port) {
        SCOPED_TRACE(port);
        const std::int32_t handle = OpenPort(port);
        EXPECT_GT(handle, 1);
        EXPECT_EQ(ClosePort(handle), 0);
    }
    // Numbers outside that range get 0, and closing a handle that was never opened returns -1.
    EXPECT_EQ(OpenPort(-2), 0);
    EXPECT_EQ(OpenPort(6), 0);
    EXPECT_EQ(ClosePort(12345), -1);
}

TEST_F(SimulatorTest, WrittenCardNumberReadsBackAndIsKeptInTheCardFile)
{
    const std::int32_t handle = OpenPort(0);
    std::string reply;
    // Mode 1 writes the block and mode 0 reads it; both return 1 and a reply ending in the block's
    // first eight hex digits.
    EXPECT_EQ(Card(handle, block12345678, factoryKey, 16, 4, 1, reply), 1);
    EXPECT_EQ(reply, "5519011012345678");
    EXPECT_EQ(Card(handle, "", factoryKey, 16, 4, 0, reply), 1);
    EXPECT_EQ(reply, "5519011012345678");
    // The card file keeps each written block as a line of the form "block sector block hexdata".
    EXPECT_NE(ReadFile(dir.File("rfl32-card.txt")).find("block 16 4 " + block12345678 + "\n"), std::string::npos);

    // Another block of the card is still blank.
    EXPECT_EQ(Card(handle, "", factoryKey, 16, 5, 0, reply), 1);
    // A block that was never written reads as zeros.
    EXPECT_EQ(reply, "5519011000000000");
    ClosePort(handle);
}

TEST_F(SimulatorTest, CardFileFromAnEarlierRunIsRead)
{
    // Sector keys are kept as "key sector hexkey" lines next to the block lines.
    WriteFile(dir.File("rfl32-card.txt"), "key 2 A0A1A2A3A4A5\nblock 2 1 00012345FFFFFFFFFFFFFFFFFFFFFFFF\n");
    const std::int32_t handle = OpenPort(-1);
    std::string reply;
    EXPECT_EQ(Card(handle, "", "A0A1A2A3A4A5", 2, 1, 0, reply), 1);
    EXPECT_EQ(reply, "5519010200012345");
    ClosePort(handle);
}

TEST_F(SimulatorTest, WrongKeyIsRefused)
{
    // Only sector 16 is given a key, so the factory key no longer opens it.
    WriteFile(dir.File("rfl32-card.txt"), "key 16 A0A1A2A3A4A5\n");
    const std::int32_t handle = OpenPort(0);
    std::string reply;
    // -2 marks a refused key for writes and reads alike, and the reply still starts with the same
    // six characters.
    EXPECT_EQ(Card(handle, block12345678, factoryKey, 16, 4, 1, reply), -2);
    EXPECT_EQ(reply.substr(0, 6), "551900");
    EXPECT_EQ(Card(handle, "", factoryKey, 16, 4, 0, reply), -2);
    EXPECT_EQ(reply.substr(0, 6), "551900");
    EXPECT_EQ(ReadFile(dir.File("rfl32-card.txt")), "key 16 A0A1A2A3A4A5\n"); // nothing written

    // The stored key opens the sector.
    EXPECT_EQ(Card(handle, block12345678, "A0A1A2A3A4A5", 16, 4, 1, reply), 1);
    ClosePort(handle);
}

TEST_F(SimulatorTest, CardFileEditedWhileLoadedIsReadAfreshAndAnUnchangedWriteLeavesIt)
{
    const std::int32_t handle = OpenPort(0);
    std::string reply;
    ASSERT_EQ(Card(handle, block12345678, factoryKey, 16, 4, 1, reply), 1);
    const std::string cardFile = dir.File("rfl32-card.txt");
    // Writing the same data again must not rewrite the file, so its modification time stays the
    // same.
    const auto writtenAt = std::filesystem::last_write_time(cardFile);
    EXPECT_EQ(Card(handle, block12345678, factoryKey, 16, 4, 1, reply), 1);
    EXPECT_EQ(std::filesystem::last_write_time(cardFile), writtenAt);

    // The operator changes the sector key by hand: the next call sees it.
    WriteFile(cardFile, "key 16 A0A1A2A3A4A5\nblock 16 4 " + block12345678 + "\n");
    EXPECT_EQ(Card(handle, "", factoryKey, 16, 4, 0, reply), -2);
    EXPECT_EQ(Card(handle, "", "A0A1A2A3A4A5", 16, 4, 0, reply), 1);
    EXPECT_EQ(reply, "5519011012345678");
    ClosePort(handle);
}

// A card file that is there but cannot be read fails every call instead of passing for a blank
// card; once it is gone the reader holds a blank card again.
TEST_F(SimulatorTest, ACardFileThatCannotBeReadFailsTheCall)
{
    const std::string cardFile = dir.File("rfl32-card.txt");
    // A directory at the card file's path exists but cannot be read as a file.
    std::filesystem::create_directory(cardFile);
    const std::int32_t handle = OpenPort(0);
    std::string reply;
    // -3 with this eight-character reply marks a card file error; the write below fails the same
    // way and leaves no temporary file.
    EXPECT_EQ(Card(handle, "", factoryKey, 16, 4, 0, reply), -3);
    EXPECT_EQ(reply, "55190010");
    EXPECT_EQ(Card(handle, block12345678, factoryKey, 16, 4, 1, reply), -3);
    EXPECT_EQ(reply, "55190010");
    EXPECT_TRUE(std::filesystem::is_directory(cardFile));
    EXPECT_FALSE(std::filesystem::exists(cardFile + ".tmp"));

    std::filesystem::remove(cardFile);
    EXPECT_EQ(Card(handle, "", factoryKey, 16, 4, 0, reply), 1);
    EXPECT_EQ(reply, "5519011000000000");
    ClosePort(handle);
}

// The temporary file lands on a full device: the write fails, the card stays as it was and no
// temporary file is left behind.
TEST_F(SimulatorTest, AWriteThatFailsLeavesTheCardAndNoTemporaryFile)
{
    const std::string cardFile = dir.File("rfl32-card.txt");
    const std::string before = "block 16 4 00012345FFFFFFFFFFFFFFFFFFFFFFFF\n";
    WriteFile(cardFile, before);
    // The temporary file is the card file's name plus ".tmp"; pointing that name at /dev/full
    // makes the write fail.
    std::filesystem::create_symlink("/dev/full", cardFile + ".tmp");
    const std::int32_t handle = OpenPort(0);
    std::string reply;
    EXPECT_EQ(Card(handle, block12345678, factoryKey, 16, 4, 1, reply), -3);
    EXPECT_EQ(reply, "55190010");
    // symlink_status looks at the link itself, so this shows the link was removed, not only that
    // its target is missing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(cardFile + ".tmp")));
    EXPECT_EQ(ReadFile(cardFile), before);
    EXPECT_EQ(Card(handle, "", factoryKey, 16, 4, 0, reply), 1);
    // The earlier number is still on the card.
    EXPECT_EQ(reply, "5519011000012345");
    ClosePort(handle);
}

TEST_F(SimulatorTest, CardNeedsAnOpenPort)
{
    std::string reply;
    // OpenPort never returned handle 1, so the call fails with -1.
    EXPECT_EQ(Card(1, block12345678, factoryKey, 16, 4, 1, reply), -1);
    EXPECT_EQ(reply.substr(0, 6), "551900");
    const std::int32_t handle = OpenPort(3);
    ClosePort(handle);
    // A closed handle is refused the same way, and a refused call creates no card file.
    EXPECT_EQ(Card(handle, "", factoryKey, 16, 4, 0, reply), -1);
    EXPECT_FALSE(FileExists(dir.File("rfl32-card.txt")));
}

} // namespace
