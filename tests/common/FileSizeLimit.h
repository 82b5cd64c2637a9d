#pragma once
#include <functional>
#include <string>
#include <sys/types.h>

namespace testing_support {

// Runs the action in a child process in which no file can grow past the limit, as on a full disk:
// a write past it fails (EFBIG) or is cut short, instead of raising SIGXFSZ. Returns the action's
// result as the child's exit status; -1 when the child did not exit normally, 125 when the limit
// could not be set, 126 when the action threw.
int RunWithFileSizeLimit(off_t limit, const std::function<int()> &action);

// Runs a write of the settings file at path under the limit as above: 0 when it wrote, 1 when it
// failed with the error that names the file, 2 when it failed with another settings-file error.
int WriteIniWithFileSizeLimit(off_t limit, const std::string &path, const std::function<void()> &write);

} // namespace testing_support
