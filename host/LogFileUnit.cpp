/*
 * Appends time-stamped lines to a log file, opening and closing the file on each write;
 * LogFileNameFor builds a file name for each day.
 */
#include "host/LogFileUnit.h"

#include "platform/DateTime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

TLogFile::TLogFile(std::string fileName) : fileName_(std::move(fileName)) {}

void TLogFile::Write(const std::string &text)
{
    // The lock keeps entries written from several threads from interleaving in the file.
    std::lock_guard lock(mutex_);
    // A file without write permission counts as read-only, also for root.
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)
        return;
    const int fd = ::open(fileName_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string entry = platform::FormatDateTime("yyyy-mm-dd hh:nn:ss ", platform::Now());
    entry += text;
    entry += "\r\n";
    std::size_t written = 0;
    // A partial write is resumed from where it stopped; a failed write ends the loop, and the
    // entry may be left cut short.
    while (written < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + written, entry.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string LogFileNameFor(const std::string &directory, double date)
{
    // The directory is joined without a separator, so it must already end in one.
    return directory + platform::FormatDateTime("yyyymmdd", date) + ".LOG";
}

} // namespace host
