// The encoder library binding, against test libraries built with the published header: what
// reaches the library, how its results come back, and what a library that cannot be used does.

#include "doorlock/LibraryDoorlockUnit.h"
#include "platform/SharedLibrary.h"
#include "tests/common/FakeConnection.h"
#include "tests/common/UnusableLibraryCase.h"
#include "tests/doorlock/DoorlockWorld.h"
#include "tests/doorlock/FakeDoorlockLibrary.h"

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>

using namespace testing_support;
using Strings = std::vector<std::string>;

namespace {

// FAKE_LIBRARIES is a folder prefix supplied by the build. Each variant library sits in a
// subfolder of it.
const std::string kLibraries = FAKE_LIBRARIES;

// The device on a test library, and that library's state.
class LibraryDoorlockTest : public ::testing::Test {
  protected:
    // Derived fixtures pass another subfolder to load a different variant.
    explicit LibraryDoorlockTest(const std::string &folder = "doorlock-fake/") : folder_(kLibraries + folder) {}

    void SetUp() override
    {
        // The same path gives the same loaded library, so this reaches the device's state.
        ASSERT_TRUE(device.Loaded()) << world.LogText();
        // Loading the same path again gives the library the device already has, so
        // FakeDoorlockState reaches the device's state. The state is reset because it lasts from
        // one test to the next.
        platform::TSharedLibrary library(folder_ + "libdoorlock.so");
        fake_doorlock::TStateExport stateOf = nullptr;
        ASSERT_TRUE(library.Find("FakeDoorlockState", stateOf)) << library.Error();
        state = stateOf();
        *state = {};
    }

    // TDateTime counts in days, so 0.4 / 86400 adds 0.4 s to the start time. The expected text
    // "14:00:00" shows that the fraction does not reach the library.
    bool Write(bool isCopy, std::int64_t &cardNo)
    {
        return device.WriteCard("R-1", "00", "01", "01", "张三", At("2024-05-06 14:00:00") + 0.4 / 86400,
                                At("2024-05-06 14:00:01"), At("2024-05-07 12:00:00"), At("2024-05-07 12:30:00"), isCopy,
                                cardNo);
    }

    // The declaration order matters: device is built from folder_ and world.log, so both must come
    // before it.
    TDoorlockWorld world;
    std::string folder_;
    doorlock::TLibraryDoorlock device{folder_, world.log};
    fake_doorlock::TState *state = nullptr;
};

TEST_F(LibraryDoorlockTest, WriteCardHandsOverEveryFieldWithTheTimesAsLocalText)
{
    state->cardNo = 4711;
    // The library saw 0 on entry while the caller held 99, and it set the number to 4711.
    std::int64_t cardNo = 99; // whatever the caller holds, the library starts from 0
    EXPECT_TRUE(Write(true, cardNo));
    EXPECT_EQ(cardNo, 4711);
    EXPECT_EQ(state->cardNoOnEntry, 0);
    EXPECT_EQ(state->written, (Strings{"R-1", "00", "01", "01", "张三", "2024-05-06 14:00:00", "2024-05-06 14:00:01",
                                       "2024-05-07 12:00:00", "2024-05-07 12:30:00"}));
    EXPECT_EQ(state->isCopy, 1);
    Write(false, cardNo);
    EXPECT_EQ(state->isCopy, 0);
}

// A card call's result: 1 success, 0 failure with the card number read all the same.
struct TResultCase {
    int result;
    bool ok;
};

// Lets gtest print a case by its result code in failure messages.
void PrintTo(const TResultCase &c, std::ostream *out)
{
    *out << "result " << c.result;
}

class CardResultTest : public LibraryDoorlockTest, public ::testing::WithParamInterface<TResultCase> {};

// For both 1 and 0, all three card calls return the matching bool and the number the library set.
// An empty log shows that a result of 0 is not logged.
TEST_P(CardResultTest, ResultAndCardNumberComeBack)
{
    state->result = GetParam().result;
    state->cardNo = 123456789012LL;
    std::int64_t written = 5, read = 5;
    EXPECT_EQ(Write(false, written), GetParam().ok);
    EXPECT_EQ(written, 123456789012LL);
    EXPECT_EQ(device.ReadCard(read), GetParam().ok);
    EXPECT_EQ(read, 123456789012LL);
    EXPECT_EQ(state->cardNoOnEntry, 0);
    EXPECT_EQ(device.EraseCard(), GetParam().ok);
    EXPECT_EQ(world.LogText(), "");
}

INSTANTIATE_TEST_SUITE_P(Results, CardResultTest, ::testing::Values(TResultCase{1, true}, TResultCase{0, false}));

// Each call with a negative result throws and adds one log entry naming the export and the code.
TEST_F(LibraryDoorlockTest, ANegativeResultIsADeviceErrorThatIsLoggedAndThrown)
{
    state->result = -7;
    std::int64_t cardNo = 0;
    EXPECT_THROW(Write(false, cardNo), std::runtime_error);
    EXPECT_THROW(device.ReadCard(cardNo), std::runtime_error);
    EXPECT_THROW(device.EraseCard(), std::runtime_error);
    EXPECT_EQ(world.LogEntries(), (Strings{"The door-lock library's doorlock_write_card reported device error -7",
                                           "The door-lock library's doorlock_read_card reported device error -7",
                                           "The door-lock library's doorlock_erase_card reported device error -7"}));
}

// The handler lets the device exception pass out, and the connection receives no reply.
TEST_F(LibraryDoorlockTest, ADeviceErrorAbandonsTheRequestWithoutAReply)
{
    state->result = -1;
    host::TDeviceMonitor<doorlock::TBaseDoorlock> monitor(&device);
    doorlock::TDoorlockMessageHandler handler(world.log, world.option, &world.store, monitor);
    TFakeConnection connection;
    EXPECT_ANY_THROW(handler.HandleRequest(connection, "<r type=\"ReadCard\"/>"));
    EXPECT_TRUE(connection.writes.empty());
}

// The default library is built with the settings dialog, so all four calls reach it in order.
TEST_F(LibraryDoorlockTest, HandTestCallsAndTheSettingsDialogReachTheLibrary)
{
    device.OpenDevice();
    device.Beep();
    device.CloseDevice();
    device.ShowOptionDialog();
    EXPECT_EQ(state->calls, (Strings{"doorlock_open", "doorlock_beep", "doorlock_close", "doorlock_show_options"}));
}

class LibraryWithoutDialogTest : public LibraryDoorlockTest {
  protected:
    LibraryWithoutDialogTest() : LibraryDoorlockTest("doorlock-plain/") {}
};

// The plain library has no doorlock_show_options. The call does nothing, and the card calls still
// work.
TEST_F(LibraryWithoutDialogTest, TheSettingsDialogIsOptional)
{
    device.ShowOptionDialog();
    EXPECT_TRUE(state->calls.empty());
    std::int64_t cardNo = 0;
    EXPECT_TRUE(device.ReadCard(cardNo));
}

// A library that cannot be used: one log entry with the reason, and every card call fails.
class UnusableLibraryTest : public ::testing::TestWithParam<TUnusableLibraryCase> {};

// Each case names a library subfolder and a text the log entry must contain. The NoLibrary case
// has no subfolder, so the temporary directory, which holds no library, is used.
TEST_P(UnusableLibraryTest, OneLogEntryAndEveryOperationFails)
{
    TDoorlockWorld world;
    // The empty folder: no library at all.
    const std::string folder = GetParam().library[0] ? kLibraries + GetParam().library : world.dir.File("");
    doorlock::TLibraryDoorlock device(folder, world.log);
    EXPECT_FALSE(device.Loaded());

    std::int64_t cardNo = 3;
    // Every card call returns false and the other calls do nothing, yet only one log entry is
    // written, at construction.
    EXPECT_FALSE(device.WriteCard("R", "0", "1", "2", "G", 1, 1, 2, 2, false, cardNo));
    EXPECT_FALSE(device.ReadCard(cardNo));
    EXPECT_FALSE(device.EraseCard());
    device.OpenDevice();
    device.Beep();
    device.CloseDevice();
    device.ShowOptionDialog();

    const Strings entries = world.LogEntries();
    ASSERT_EQ(entries.size(), 1u) << world.LogText();
    // rfind with position 0 returning 0 means the entry starts with this prefix.
    EXPECT_EQ(entries[0].rfind("Unable to load the door-lock library: " + folder + "libdoorlock.so: ", 0), 0u)
        << entries[0];
    EXPECT_NE(entries[0].find(GetParam().reason), std::string::npos) << entries[0];

    // The request is answered, with the failure.
    host::TDeviceMonitor<doorlock::TBaseDoorlock> monitor(&device);
    doorlock::TDoorlockMessageHandler handler(world.log, world.option, &world.store, monitor);
    TFakeConnection connection;
    // Unlike a device error, an unusable library still gets a reply, with result code 500.
    handler.HandleRequest(connection, "<r type=\"EraseCard\"/>");
    ASSERT_EQ(connection.writes.size(), 1u);
    EXPECT_NE(connection.writes[0].find("<ResultCode>500</ResultCode><ResultMessage>注销卡失败 </ResultMessage>"),
              std::string::npos);
}

// Three ways a library can be unusable: no file at all, a missing export, and another interface
// version.
INSTANTIATE_TEST_SUITE_P(Libraries, UnusableLibraryTest,
                         ::testing::Values(TUnusableLibraryCase{"NoLibrary", "", "cannot open shared object file"},
                                           TUnusableLibraryCase{"MissingExport", "doorlock-partial/",
                                                                "undefined symbol: doorlock_erase_card"},
                                           TUnusableLibraryCase{"OtherVersion", "doorlock-v2/",
                                                                "interface version 2, this program needs 1"}),
                         UnusableLibraryCaseName);

} // namespace
