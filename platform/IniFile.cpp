#include "platform/IniFile.h"

#include "platform/StrToInt.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct TLine {
    std::string text;   // without its line end
    std::string ending; // "\r\n", "\n" or "" for a last line without one
};

// The file's bytes; a missing or unreadable file is empty.
std::string ReadContent(const std::string &fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<TLine> SplitLines(const std::string &content)
{
    std::vector<TLine> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t nl = content.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back({content.substr(start), ""});
            break;
        }
        const bool cr = nl > start && content[nl - 1] == '\r';
        lines.push_back({content.substr(start, nl - start - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
        start = nl + 1;
    }
    return lines;
}

std::vector<TLine> ReadLines(const std::string &fileName)
{
    return SplitLines(ReadContent(fileName));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool SameText(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The section name of a "[name]" line, or false when the line opens no section.
bool SectionName(const std::string &line, std::string &name)
{
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    const std::size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line.
bool KeyValue(const std::string &line, std::string &key, std::string &value)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

struct TPlace {
    long sectionLine = -1; // the "[section]" line
    long lastLine = -1;    // the last non-blank line of the section
    long keyLine = -1;
};

TPlace Find(const std::vector<TLine> &lines, const std::string &section, const std::string &key)
{
    TPlace place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (SectionName(lines[i].text, name)) {
            if (place.sectionLine >= 0)
                break; // only the first section of that name counts
            inSection = SameText(name, section);
            if (inSection)
                place.sectionLine = place.lastLine = static_cast<long>(i);
            continue;
        }
        if (!inSection)
            continue;
        if (!Trim(lines[i].text).empty())
            place.lastLine = static_cast<long>(i);
        std::string k, v;
        if (place.keyLine < 0 && KeyValue(lines[i].text, k, v) && SameText(k, key))
            place.keyLine = static_cast<long>(i);
    }
    return place;
}

std::string Unquote(const std::string &value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

[[noreturn]] void Fail(const std::string &fileName)
{
    throw EIniFileError("Unable to write to " + fileName);
}

// The content with one key written: only that key's line changes, or the key is added at the end
// of its section, or the section at the end of the file.
std::string WithKey(const std::string &content, const TIniBatch::TKey &write)
{
    std::vector<TLine> lines = SplitLines(content);

    // New lines follow the file's own line ends; a new file gets CR LF, as profile files do.
    std::string eol = "\r\n";
    if (!lines.empty() && !lines.front().ending.empty())
        eol = lines.front().ending;

    const std::string entry = write.key + "=" + write.value;
    const TPlace place = Find(lines, write.section, write.key);
    if (place.keyLine >= 0) {
        lines[static_cast<std::size_t>(place.keyLine)].text = entry;
    } else {
        // The last line gets its line end. A CR it ends with stays part of it: behind that CR only
        // CR LF reads as the line end.
        if (!lines.empty() && lines.back().ending.empty())
            lines.back().ending = !lines.back().text.empty() && lines.back().text.back() == '\r' ? "\r\n" : eol;
        if (place.sectionLine >= 0) {
            lines.insert(lines.begin() + place.lastLine + 1, TLine{entry, eol});
        } else {
            lines.push_back({"[" + write.section + "]", eol});
            lines.push_back({entry, eol});
        }
    }

    std::string result;
    for (const TLine &line : lines)
        result += line.text + line.ending;
    return result;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string &section, const std::string &key, const std::string &fallback) const
{
    const std::vector<TLine> lines = ReadLines(fileName_);
    const TPlace place = Find(lines, section, key);
    if (place.keyLine < 0)
        return fallback;
    std::string k, v;
    KeyValue(lines[static_cast<std::size_t>(place.keyLine)].text, k, v);
    return Unquote(v);
}

bool TIniFile::ValueExists(const std::string &section, const std::string &key) const
{
    return Find(ReadLines(fileName_), section, key).keyLine >= 0;
}

std::int32_t TIniFile::ReadInteger(const std::string &section, const std::string &key, std::int32_t fallback) const
{
    return StrToIntDef(ReadString(section, key, ""), fallback);
}

bool TIniFile::ReadBool(const std::string &section, const std::string &key, bool fallback) const
{
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string &section, const std::string &key, const std::string &value)
{
    Write(TIniBatch().WriteString(section, key, value));
}

void TIniFile::WriteInteger(const std::string &section, const std::string &key, std::int32_t value)
{
    Write(TIniBatch().WriteInteger(section, key, value));
}

void TIniFile::WriteBool(const std::string &section, const std::string &key, bool value)
{
    Write(TIniBatch().WriteBool(section, key, value));
}

void TIniFile::Write(const TIniBatch &batch)
{
    if (batch.Keys().empty())
        return;

    struct stat st {};
    mode_t mode = 0644;
    if (::stat(fileName_.c_str(), &st) == 0) {
        if ((st.st_mode & 0222) == 0 || !S_ISREG(st.st_mode))
            Fail(fileName_); // read-only, as the Windows attribute would be
        mode = st.st_mode & 07777;
    }

    // Each key sees the content as the one before left it, so the bytes are those of as many
    // single writes in a row.
    std::string content = ReadContent(fileName_);
    for (const TIniBatch::TKey &write : batch.Keys())
        content = WithKey(content, write);

    const std::string temp = fileName_ + ".tmp~";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        Fail(fileName_);
    ::fchmod(fd, mode); // keep the file's permissions whatever the umask
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const bool ok = written == content.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(temp.c_str(), fileName_.c_str()) != 0) {
        ::unlink(temp.c_str());
        Fail(fileName_);
    }
}

TIniBatch &TIniBatch::WriteString(const std::string &section, const std::string &key, const std::string &value)
{
    keys_.push_back({section, key, value});
    return *this;
}

TIniBatch &TIniBatch::WriteInteger(const std::string &section, const std::string &key, std::int32_t value)
{
    return WriteString(section, key, std::to_string(value));
}

TIniBatch &TIniBatch::WriteBool(const std::string &section, const std::string &key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

} // namespace platform
