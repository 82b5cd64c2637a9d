#pragma once
// How the protocol frames a request: the bytes up to the first zero byte, at most 16,384 of them.
// A pure function of the bytes read so far, so the listener's reading can be tested without sockets.

#include <cstddef>
#include <string_view>

namespace platform {

// The longest request: bytes before its zero byte.
constexpr std::size_t kMaxRequestBytes = 16384;

enum class TFrameStatus {
    NeedMore, // no zero byte yet and still within the limit: read on
    Complete, // a zero byte ends the request
    TooLong,  // more than kMaxRequestBytes came without a zero byte: nothing more is read
};

struct TRequestFrame {
    TFrameStatus status;
    std::size_t length; // Complete: the request's bytes before the zero byte; otherwise 0
};

// Frames the bytes received so far. The first `scanned` bytes are known to hold no zero byte (the
// caller framed them before), so each byte is looked at once however the bytes arrive.
TRequestFrame FrameRequest(std::string_view received, std::size_t scanned = 0);

// How many more bytes a read may ask for without taking anything past the limit's first byte.
constexpr std::size_t ReadAllowance(std::size_t received)
{
    return received > kMaxRequestBytes ? 0 : kMaxRequestBytes + 1 - received;
}

} // namespace platform
