/*
 * Runs a test action in a forked child under a file size limit and returns its result as the
 * child's exit status. This keeps the limit, and any crash, out of the test process.
 */
#include "tests/common/FileSizeLimit.h"

#include "platform/IniFile.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int RunWithFileSizeLimit(off_t limit, const std::function<int()> &action)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit size{};
        if (::getrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(125);
        // Only the soft limit is lowered, and the hard limit stays as it was.
        size.rlim_cur = static_cast<rlim_t>(limit);
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(125);
        int result = 126;
        try {
            result = action();
        } catch (...) {
        }
        ::_exit(result); // no exit handlers: they belong to the parent's test run
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int WriteIniWithFileSizeLimit(off_t limit, const std::string &path, const std::function<void()> &write)
{
    return RunWithFileSizeLimit(limit, [&] {
        try {
            write();
        } catch (const platform::EIniFileError &e) {
            // The result is 1 only when the message names exactly this path.
            return std::string(e.what()) == "Unable to write to " + path ? 1 : 2;
        }
        return 0;
    });
}

} // namespace testing_support
