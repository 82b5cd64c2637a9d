/*
 * Checks that request handlers running on many threads at once, sharing one device monitor, never
 * run their reader-library calls at the same time. Fifty threads each build their own handler
 * around the shared monitor and serve a read or a write request on their own fake connection. The
 * fake library is made slow and counts any overlapping calls. Afterwards the recorded calls must
 * fall into whole open, card, close triples, and every connection must have received exactly one
 * success reply.
 */
#include "member/MemberMessageHandlerUnit.h"
#include "member/VeliskMemberUnit.h"
#include "tests/common/FakeConnection.h"
#include "tests/member/MemberTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testing_support;
using fake_rfl32::TCallKind;

namespace {

TEST(MemberConcurrencyTest, ConcurrentRequestsNeverOverlapInTheLibrary)
{
    TMemberEnvironment env;
    member::TVeliskMember device(env.option, env.log, nullptr);
    host::TDeviceMonitor<member::TBaseMember> monitor(&device);
    fake_rfl32::TState *fake = FakeReader();
    ASSERT_NE(fake, nullptr);
    // Reset clears the calls and overlap count left behind by earlier tests that used the same
    // process-wide library state.
    fake->Reset();
    {
        std::lock_guard lock(fake->mutex);
        fake->callMicroseconds = 300; // widens the window in which an unserialised call would overlap
    }

    constexpr int kRequests = 50;
    // Each thread gets its own connection, so the reply check can tell which request was answered.
    std::vector<TFakeConnection> connections(kRequests);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i)
        threads.emplace_back([&, i] {
            // Odd indices send a read and even indices a write, so i = 3 reads while i = 4 writes
            // card number 4.
            const std::string request =
                i % 2 ? "<r type=\"ReadMemberCard\"><a/><b>0</b></r>"
                      : "<r type=\"WriteMemberCard\"><a/><b>" + std::to_string(i) + "</b><c/><d/><e/></r>";
            // A handler is built on each thread; only the monitor is shared, so it is the monitor
            // alone that has to keep the library calls apart.
            member::TMemberMessageHandler handler(env.log, monitor);
            handler.HandleRequest(connections[i], request);
        });
    for (std::thread &thread : threads)
        thread.join();

    const std::vector<fake_rfl32::TCall> calls = RecordedCalls();
    EXPECT_EQ(fake->overlaps, 0);
    // Three library calls are expected per request, so 50 requests must leave exactly 150 calls.
    ASSERT_EQ(calls.size(), 3u * kRequests);
    for (std::size_t i = 0; i < calls.size(); i += 3) { // each operation whole: open, card, close
        EXPECT_EQ(calls[i].kind, TCallKind::OpenPort);
        // Every triple, whether it came from a read or a write, is expected to record MwReadcard
        // as its middle call.
        EXPECT_EQ(calls[i + 1].kind, TCallKind::MwReadcard);
        EXPECT_EQ(calls[i + 2].kind, TCallKind::ClosePort);
    }
    for (const TFakeConnection &connection : connections) {
        ASSERT_EQ(connection.writes.size(), 1u);
        EXPECT_NE(connection.writes[0].find("<ResultCode>200</ResultCode>"), std::string::npos);
    }
}

} // namespace
