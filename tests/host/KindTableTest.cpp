// The kind table: each kind's entry makes that kind's request handler; there is no entry for a
// number that names no kind.

#include "common/LogFileUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "tests/host/GuiTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
