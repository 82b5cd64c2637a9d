#include "common/LogFileUnit.h"

#include "platform/DateTime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace host {

TLogFile::TLogFile(std::string fileName) : fileName_(std::move(fileName)) {}

void TLogFile::Write(const std::string &text)
{
    std::lock_guard lock(mutex_);
    // A file without write permission counts as read-only, also for root.
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)
        return;
    const int fd = ::open(fileName_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0)
        return;
    std::string entry = platform::FormatDateTime("yyyy-mm-dd hh:nn:ss ", platform::Now());
    entry += text;
    entry += "\r\n";
    // One write of the whole entry. A short one (a full disk) is cut off again, so the entry is
    // lost whole and the next one starts on a line of its own.
    struct stat before {};
    if (::fstat(fd, &before) == 0 && ::write(fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()))
        std::ignore = ::ftruncate(fd, before.st_size);
    ::close(fd);
}

std::string LogFileNameFor(const std::string &directory, double date)
{
    return directory + platform::FormatDateTime("yyyymmdd", date) + ".LOG";
}

} // namespace host
