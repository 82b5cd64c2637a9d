// The simulated door-lock encoder: a libdoorlock.so with the door-lock device exports, for
// running the door-lock program without an encoder. The card on the encoder is kept in
// doorlock-card.txt beside this library: "[Card]", then a Key=Value line for every field
// written (RegisterId ... EndTime2, IsCopy 0 or 1, CardNo), UTF-8 with LF line ends. The last
// card number it gave is kept in doorlock-cardno.txt, one decimal line; a missing file is 0.
//
// Conventions:
// - doorlock_write_card gives each card, a copy card too, the next number and writes both files
//   whole (temporary file and rename). A value holding a line break cannot be kept in a line:
//   the card is refused with DOORLOCK_FAILED and nothing changes. A file that cannot be read or
//   written gives kDeviceError, *card_no stays 0 and both files stay as they were.
// - doorlock_read_card: DOORLOCK_OK with the card's number; DOORLOCK_FAILED for no card; a card
//   file that cannot be read or holds no [Card] section with a whole CardNo gives kDeviceError.
// - doorlock_erase_card: DOORLOCK_OK once the card file is gone; DOORLOCK_FAILED for no card;
//   kDeviceError when it cannot be removed.
// No doorlock_show_options: that export is optional. There is no lock inside: the host never
// makes two calls at once, and one process at a time should use a directory's files.

#include "sdk/doorlock_device.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

constexpr int kDeviceError = -1;

std::string FileBesideLibrary(const char *name)
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&FileBesideLibrary), &info) == 0 || !info.dli_fname)
        return name;
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + name;
}

enum class TRead { Done, Missing, Failed };

TRead ReadText(const std::string &fileName, std::string &text)
{
    text.clear();
    std::FILE *file = std::fopen(fileName.c_str(), "r");
    if (!file)
        return errno == ENOENT ? TRead::Missing : TRead::Failed;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    const bool readWhole = !std::ferror(file);
    std::fclose(file);
    return readWhole ? TRead::Done : TRead::Failed;
}

// Written whole to a temporary file and renamed, so a crash never leaves half a file; a write
// that fails removes its temporary file.
bool WriteText(const std::string &fileName, const std::string &text)
{
    const std::string temporary = fileName + ".tmp";
    std::FILE *file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) == 0 && written && std::rename(temporary.c_str(), fileName.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

std::string Trim(const std::string &text)
{
    const char *blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A whole decimal number that fits in 64 bits, blanks around it allowed.
bool ParseNumber(const std::string &text, long long &number)
{
    const std::string digits = Trim(text);
    if (digits.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    number = std::strtoll(digits.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// The CardNo of the [Card] section; false when there is none.
bool CardNumber(const std::string &card, long long &number)
{
    bool inCard = false;
    std::size_t start = 0;
    while (start < card.size()) {
        std::size_t end = card.find('\n', start);
        if (end == std::string::npos)
            end = card.size();
        const std::string line = Trim(card.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            inCard = line == "[Card]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inCard && equals != std::string::npos && Trim(line.substr(0, equals)) == "CardNo")
            return ParseNumber(line.substr(equals + 1), number);
    }
    return false;
}

std::string Text(const char *value)
{
    return value ? value : "";
}

} // namespace

extern "C" {

int doorlock_abi_version(void)
{
    return DOORLOCK_ABI_VERSION;
}

void doorlock_open(void) {}

void doorlock_beep(void) {}

void doorlock_close(void) {}

int doorlock_write_card(const char *register_id, const char *building_code, const char *floor_code, const char *room_no,
                        const char *guest_name, const char *start_time, const char *start_time2, const char *end_time,
                        const char *end_time2, int is_copy, long long *card_no)
{
    if (!card_no)
        return DOORLOCK_FAILED;
    const std::pair<const char *, std::string> fields[] = {
        {"RegisterId", Text(register_id)}, {"BuildingCode", Text(building_code)}, {"FloorCode", Text(floor_code)},
        {"RoomNo", Text(room_no)},         {"GuestName", Text(guest_name)},       {"StartTime", Text(start_time)},
        {"StartTime2", Text(start_time2)}, {"EndTime", Text(end_time)},           {"EndTime2", Text(end_time2)},
        {"IsCopy", is_copy ? "1" : "0"},
    };
    std::string card = "[Card]\n";
    for (const auto &[key, value] : fields) {
        if (value.find_first_of("\r\n") != std::string::npos)
            return DOORLOCK_FAILED;
        card += key + ('=' + value) + '\n';
    }

    const std::string counterFile = FileBesideLibrary("doorlock-cardno.txt");
    std::string counter;
    const TRead counterRead = ReadText(counterFile, counter);
    long long last = 0;
    if (counterRead == TRead::Failed ||
        (counterRead == TRead::Done && !(ParseNumber(counter, last) && last >= 0 && last < LLONG_MAX)))
        return kDeviceError;
    const long long next = last + 1;
    // snprintf, not std::to_string, whose digit table would be one more exported symbol.
    char number[24];
    std::snprintf(number, sizeof number, "%lld\n", next);
    card += std::string("CardNo=") + number;

    // The counter goes first: should the card then fail, the counter is put back, and were that
    // to fail too, a number is skipped but never given twice.
    if (!WriteText(counterFile, number))
        return kDeviceError;
    if (!WriteText(FileBesideLibrary("doorlock-card.txt"), card)) {
        if (counterRead == TRead::Missing)
            ::unlink(counterFile.c_str());
        else
            WriteText(counterFile, counter);
        return kDeviceError;
    }
    *card_no = next;
    return DOORLOCK_OK;
}

int doorlock_read_card(long long *card_no)
{
    if (!card_no)
        return DOORLOCK_FAILED;
    std::string card;
    switch (ReadText(FileBesideLibrary("doorlock-card.txt"), card)) {
    case TRead::Missing:
        return DOORLOCK_FAILED;
    case TRead::Failed:
        return kDeviceError;
    case TRead::Done:
        break;
    }
    long long number = 0;
    if (!CardNumber(card, number))
        return kDeviceError;
    *card_no = number;
    return DOORLOCK_OK;
}

int doorlock_erase_card(void)
{
    // unlink, not remove: a directory in the card's place is not a card to erase.
    if (::unlink(FileBesideLibrary("doorlock-card.txt").c_str()) == 0)
        return DOORLOCK_OK;
    return errno == ENOENT ? DOORLOCK_FAILED : kDeviceError;
}

} // extern "C"
