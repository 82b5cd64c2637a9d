#pragma once
#include <functional>
#include <sys/types.h>

namespace testing_support {

// Runs the action in a child process in which no file can grow past the limit, as on a full disk:
// a write past it fails (EFBIG) or is cut short, instead of raising SIGXFSZ. Returns the action's
// result as the child's exit status; -1 when the child did not exit normally, 125 when the limit
// could not be set, 126 when the action threw.
int RunWithFileSizeLimit(off_t limit, const std::function<int()> &action);

} // namespace testing_support
