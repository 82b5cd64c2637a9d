// The kind table: each kind's entry makes that kind's request handler; there is no entry for a
// number that names no kind; a vendor library's settings dialog waits for the card operation in
// progress.

#include "common/LogFileUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "tests/common/FakeDoorlock.h"
#include "tests/common/FakePolice.h"
#include "tests/common/HeldMonitor.h"
#include "tests/host/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace {

class KindTableTest : public ::testing::Test {
  protected:
    testing_support::TTempDir dir;
    host::TLogFile log{dir.File("test.LOG")};
    host::TSysOption settings{dir.File("Option.ini")};
    testing_support::TTestKinds kinds{log, settings};
};

template <class THandler> bool Makes(const host::TInterfaceKind &kind)
{
    return dynamic_cast<THandler *>(kind.CreateHandler().get()) != nullptr;
}

TEST_F(KindTableTest, HandlerClassFollowsTheKind)
{
    EXPECT_TRUE(Makes<doorlock::TDoorlockMessageHandler>(kinds.Entry(host::ikDoorlock)));
    EXPECT_TRUE(Makes<police::TPoliceMessageHandler>(kinds.Entry(host::ikPolice)));
    EXPECT_TRUE(Makes<member::TMemberMessageHandler>(kinds.Entry(host::ikMember)));
}

TEST_F(KindTableTest, NumberThatNamesNoKindHasNoEntry)
{
    for (const std::int32_t kind : {0, 4, -1}) {
        SCOPED_TRACE(kind);
        EXPECT_THROW(kinds.Entry(kind), std::out_of_range);
    }
}

// The door-lock and police devices are vendor libraries, which are called one call at a time: the
// Option action's settings dialog waits while another operation holds the device.
TEST_F(KindTableTest, DeviceSettingsDialogWaitsForTheOperationInProgress)
{
    testing_support::TFakeDoorlock doorlockDevice;
    testing_support::TFakePolice policeDevice;
    host::TDeviceMonitor<member::TBaseMember> member;
    host::TDeviceMonitor<doorlock::TBaseDoorlock> doorlock(&doorlockDevice);
    host::TDeviceMonitor<police::TBasePolice> police(&policeDevice);
    const kinds::TKindObjects objects{log, settings, nullptr, doorlock, police, member};
    {
        testing_support::THeldMonitor held(doorlock);
        auto shown = std::async(std::launch::async, kinds::KindEntry(host::ikDoorlock, objects).ShowOptions);
        EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        held.Release();
        shown.get();
        EXPECT_EQ(doorlockDevice.Calls(), std::vector<std::string>{"ShowOptionDialog"});
    }
    {
        testing_support::THeldMonitor held(police);
        auto shown = std::async(std::launch::async, kinds::KindEntry(host::ikPolice, objects).ShowOptions);
        EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        held.Release();
        shown.get();
        EXPECT_EQ(policeDevice.optionDialogs, 1);
    }
}

} // namespace
