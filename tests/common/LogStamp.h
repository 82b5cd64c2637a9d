#pragma once
#include <cstddef>
#include <string>

namespace testing_support {

// The length of the "yyyy-mm-dd hh:nn:ss " time stamp that starts every log entry.
constexpr std::size_t kStampLength = 20;

// True when the line begins with a "yyyy-mm-dd hh:nn:ss " time stamp, so starts a log entry.
bool IsStamped(const std::string &line);

} // namespace testing_support
