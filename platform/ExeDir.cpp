/*
 * Reads the /proc/self/exe link and keeps everything up to its last slash; a failed read gives
 * "./".
 */
#include "platform/ExeDir.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string ExecutableDirectory()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return "./";
    std::string file(path, static_cast<std::size_t>(n));
    return file.substr(0, file.rfind('/') + 1);
}

} // namespace platform
