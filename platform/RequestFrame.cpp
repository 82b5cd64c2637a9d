/*
 * Decides from the bytes read so far whether the request is complete, too long, or needs more.
 */
#include "platform/RequestFrame.h"

namespace platform {

TRequestFrame FrameRequest(std::string_view received, std::size_t scanned)
{
    const std::size_t zero = received.find('\0', scanned);
    // A zero byte at index 16,384 still completes the request.
    if (zero != std::string_view::npos && zero <= kMaxRequestBytes)
        return {TFrameStatus::Complete, zero};
    if (received.size() > kMaxRequestBytes)
        return {TFrameStatus::TooLong, 0};
    return {TFrameStatus::NeedMore, 0};
}

} // namespace platform
