#pragma once
#include <mutex>
#include <string>

namespace host {

// Appends time-stamped entries ("yyyy-mm-dd hh:nn:ss " + text + CR LF) to a text file, opening
// and closing it for each entry. Input and output failures are swallowed: the entry is lost, and
// the file never keeps a part of it.
// Thread rule: any thread may call Write; entries are written one at a time, whole.
class TLogFile {
  public:
    // Names the file; does not touch it.
    explicit TLogFile(std::string fileName);

    const std::string &FileName() const { return fileName_; }

    void Write(const std::string &text);

  private:
    std::string fileName_;
    std::mutex mutex_;
};

// The day's log file name: the directory (with its separator), the date as yyyymmdd, ".LOG".
std::string LogFileNameFor(const std::string &directory, double date);

} // namespace host
