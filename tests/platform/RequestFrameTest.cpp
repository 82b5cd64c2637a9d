/*
 * Checks the request framer on hand-built buffers. FrameRequest reports NeedMore, Complete with
 * the request's length, or TooLong, and ReadAllowance says how many more bytes a read may ask for.
 * A request ends at its first zero byte and may hold at most kMaxRequestBytes bytes before it.
 */
#include "platform/RequestFrame.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using platform::FrameRequest;
using platform::kMaxRequestBytes;
using platform::TFrameStatus;

namespace {

TEST(RequestFrameTest, FramesTheBytesReadSoFar)
{
    // Each row is the whole buffer received so far; the expected length is 0 whenever the status
    // is not Complete.
    const struct {
        const char *name;
        std::string received;
        TFrameStatus status;
        std::size_t length;
    } cases[] = {
        {"nothing yet", "", TFrameStatus::NeedMore, 0},
        {"no zero byte yet", "<R/>", TFrameStatus::NeedMore, 0},
        {"a lone zero byte is the empty request", "\0"s, TFrameStatus::Complete, 0},
        {"the first zero byte ends it", "<R/>\0tail\0"s, TFrameStatus::Complete, 4},
        {"the longest request", std::string(kMaxRequestBytes, 'a') + '\0', TFrameStatus::Complete, kMaxRequestBytes},
        {"the limit reached, zero byte still to come", std::string(kMaxRequestBytes, 'a'), TFrameStatus::NeedMore, 0},
        {"one byte past the limit", std::string(kMaxRequestBytes + 1, 'a'), TFrameStatus::TooLong, 0},
        {"a zero byte past the limit is too late", std::string(kMaxRequestBytes + 1, 'a') + '\0', TFrameStatus::TooLong,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const platform::TRequestFrame frame = FrameRequest(c.received);
        EXPECT_EQ(frame.status, c.status);
        EXPECT_EQ(frame.length, c.length);
    }
}

TEST(RequestFrameTest, BytesAlreadyScannedAreNotLookedAtAgain)
{
    // The caller vouches that the first bytes hold no zero byte: only the rest is searched.
    EXPECT_EQ(FrameRequest("ab\0cd"s, 3).status, TFrameStatus::NeedMore);
    // With a start of 3, the zero byte at index 2 of "ab\0cd" is never seen, so the first call
    // needs more. In "abcd\0" the zero byte at index 4 is found, and that index is the length.
    EXPECT_EQ(FrameRequest("abcd\0"s, 3).length, 4u);
}

TEST(RequestFrameTest, ReadsNeverAskPastTheLimitsFirstByte)
{
    // An empty buffer may take kMaxRequestBytes + 1 bytes: just enough to see one byte past the
    // limit. At the limit the single byte left is either the ending zero byte or the byte that
    // makes the request TooLong.
    EXPECT_EQ(platform::ReadAllowance(0), kMaxRequestBytes + 1);
    EXPECT_EQ(platform::ReadAllowance(kMaxRequestBytes), 1u);
    EXPECT_EQ(platform::ReadAllowance(kMaxRequestBytes + 1), 0u);
}

} // namespace
