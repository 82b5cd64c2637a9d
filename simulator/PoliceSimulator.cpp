// The simulated police guest reader: a libpolice.so with the police device exports, for running
// the police program without an identity device. Each scan reads police-guest.ini beside this
// library:
//
//   [Guest]
//   RoomNo=0101
//   Name=张三
//   ...
//
// Section and key names match without regard to case, and a key may be spelt with '_' as the
// record's fields are (room_no); the first line of a key counts. Blanks around names and values
// are dropped; a UTF-8 byte order mark, CRLF line ends and ';' comment lines are allowed. A key
// not given is "". No file, a file that cannot be read or no [Guest] section: no guest (NULL).
// No police_show_options: that export is optional. The record lives in static storage and holds
// until the next scan; the host never scans from two threads at once.

#include "sdk/police_device.h"

#include <dlfcn.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

// The record's fields in order, as keys are compared: lower case, no '_'.
constexpr std::array<const char *, 12> kKeys = {"roomno",      "entertime",    "reserved1", "idcardno",
                                                "name",        "nationality",  "gender",    "reserved2",
                                                "countrycode", "provincecode", "address",   "birthday"};

std::array<std::string, kKeys.size()> values;
police_guest guest;

std::string FileBesideLibrary(const char *name)
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&FileBesideLibrary), &info) == 0 || !info.dli_fname)
        return name;
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + name;
}

bool ReadText(const std::string &fileName, std::string &text)
{
    std::FILE *file = std::fopen(fileName.c_str(), "r");
    if (!file)
        return false;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    const bool readWhole = !std::ferror(file);
    std::fclose(file);
    return readWhole;
}

std::string Trim(const std::string &text)
{
    const char *blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// How key names are compared: lower case, without '_'.
std::string KeyFolded(const std::string &name)
{
    std::string folded = Lower(name);
    std::erase(folded, '_');
    return folded;
}

// Fills values from the [Guest] section; false when the file has none.
bool ParseGuest(const std::string &text)
{
    std::array<bool, kKeys.size()> given{};
    bool found = false, inGuest = false;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            inGuest = Lower(Trim(line.substr(1, line.size() - 2))) == "guest";
            found = found || inGuest;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGuest || equals == std::string::npos)
            continue;
        const std::string key = KeyFolded(Trim(line.substr(0, equals)));
        for (std::size_t i = 0; i < kKeys.size(); ++i)
            if (key == kKeys[i] && !given[i]) {
                given[i] = true;
                values[i] = Trim(line.substr(equals + 1));
            }
    }
    return found;
}

} // namespace

extern "C" {

int police_abi_version(void)
{
    return POLICE_ABI_VERSION;
}

const police_guest *police_scan_guest(void)
{
    for (std::string &value : values)
        value.clear();
    std::string text;
    if (!ReadText(FileBesideLibrary("police-guest.ini"), text) || !ParseGuest(text))
        return nullptr;
    guest = police_guest{values[0].c_str(), values[1].c_str(), values[2].c_str(),  values[3].c_str(),
                         values[4].c_str(), values[5].c_str(), values[6].c_str(),  values[7].c_str(),
                         values[8].c_str(), values[9].c_str(), values[10].c_str(), values[11].c_str()};
    return &guest;
}

} // extern "C"
