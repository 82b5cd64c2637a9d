#pragma once
#include <string>

namespace platform {

// The directory of the running program file, with a trailing separator. The program's files
// (settings, log, database, reader library) are named by appending a bare file name.
std::string ExecutableDirectory();

} // namespace platform
