// The simulated card reader: a librfl32.so with the reader library's three exports, for running
// the program without reader hardware. One simulated card lies on the reader; it is kept in the
// text file rfl32-card.txt beside this library, so a card written survives a restart:
//
//   key <sector> <12 hex digits>              the sector's key (a sector not listed: FFFFFFFFFFFF)
//   block <sector> <block> <32 hex digits>    a block's 16 bytes (a block not listed: all 00)
//
// Conventions:
// - OpenPort takes -1 (USB) and 0 to 5 (COM1 to COM6) and returns the handle 16 + port (15 to 21);
//   any other port gives 0. ClosePort returns 0, or -1 for a handle that is not open.
// - MwReadcard needs an open handle and the sector's key. Mode 1 writes the 16-byte block, mode 0
//   reads it. Reply text: "551901" on success or "551900" on failure, then the sector as two hex
//   digits, then on success the block's first four bytes as eight hex digits (a card number
//   written as packed BCD reads back as its eight decimal digits).
// - Results: 1 success; -1 handle not open; -2 wrong key; -3 card file cannot be read or
//   written; -4 bad mode or missing buffer. A missing card file is a blank card; one that is
//   there but cannot be read fails every card call, never passing for a blank card.
// Calls are serialised by a mutex; one process at a time should use a directory's card file.

#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kReplySize = 56;
constexpr std::int32_t kHandleBase = 16;
constexpr std::int32_t kOk = 1, kNotOpen = -1, kWrongKey = -2, kFileError = -3, kBadCall = -4;

std::mutex lock;
std::set<std::int32_t> openHandles;

struct TCard {
    std::map<int, std::string> keys;                   // sector -> 12 hex digits
    std::map<std::pair<int, int>, std::string> blocks; // (sector, block) -> 32 hex digits
};

// The card as last read or written, and the file state it came from: the file is parsed again
// only when it changed on disk (edited by hand, say), not at every call.
struct TCachedCard {
    TCard card;
    bool valid = false;
    struct stat file {};
};
TCachedCard cached;

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string CardFileName()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&CardFileName), &info) == 0 || !info.dli_fname)
        return "rfl32-card.txt";
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + "rfl32-card.txt";
}

bool IsHex(const std::string &text, std::size_t length)
{
    if (text.size() != length)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string Hex(const unsigned char *bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string Upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A missing file is a blank card; lines that do not parse are ignored. False when the file is
// there but cannot be read (a directory in its place, no permission): no card is made up then.
bool LoadCard(const std::string &fileName, TCard &card)
{
    card = TCard();
    std::FILE *file = std::fopen(fileName.c_str(), "r");
    if (!file)
        return errno == ENOENT;
    std::string text;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    const bool readWhole = !std::ferror(file);
    std::fclose(file);
    if (!readWhole)
        return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, value;
        int sector = -1, block = -1;
        if (!(fields >> kind))
            continue;
        if (kind == "key" && fields >> sector >> value && IsHex(value, 12))
            card.keys[sector] = Upper(value);
        else if (kind == "block" && fields >> sector >> block >> value && IsHex(value, 32))
            card.blocks[{sector, block}] = Upper(value);
    }
    return true;
}

// Written whole to a temporary file and renamed, so a crash never leaves half a card; a write
// that fails removes the temporary file.
bool SaveCard(const std::string &fileName, const TCard &card)
{
    const std::string temporary = fileName + ".tmp";
    std::ofstream out(temporary, std::ios::trunc);
    if (!out)
        return false; // nothing of ours to remove
    out << "# Simulated member card of librfl32.so\n";
    for (const auto &[sector, key] : card.keys)
        out << "key " << sector << ' ' << key << '\n';
    for (const auto &[place, data] : card.blocks)
        out << "block " << place.first << ' ' << place.second << ' ' << data << '\n';
    out.close();
    if (out && std::rename(temporary.c_str(), fileName.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

void Reply(char *reply, bool ok, unsigned char sector, const std::string &cardNo = std::string())
{
    if (!reply)
        return;
    char text[kReplySize] = {};
    std::snprintf(text, sizeof(text), "%s%02X%s", ok ? "551901" : "551900", sector, cardNo.c_str());
    std::memcpy(reply, text, kReplySize);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t OpenPort(std::int32_t port)
{
    if (port < -1 || port > 5)
        return 0;
    std::lock_guard guard(lock);
    const std::int32_t handle = kHandleBase + port;
    openHandles.insert(handle);
    return handle;
}

__attribute__((visibility("default"))) std::int32_t ClosePort(std::int32_t handle)
{
    std::lock_guard guard(lock);
    return openHandles.erase(handle) ? 0 : -1;
}

__attribute__((visibility("default"))) std::int32_t MwReadcard(std::int32_t handle, unsigned char *data,
                                                               unsigned char *key, char *reply, unsigned char sector,
                                                               unsigned char block, unsigned char mode)
{
    std::lock_guard guard(lock);
    if (!data || !key || !reply || mode > 1) {
        Reply(reply, false, sector);
        return kBadCall;
    }
    if (!openHandles.count(handle)) {
        Reply(reply, false, sector);
        return kNotOpen;
    }
    const std::string fileName = CardFileName();
    struct stat now {};
    const bool exists = ::stat(fileName.c_str(), &now) == 0;
    if (!cached.valid || !exists || !SameFile(now, cached.file)) {
        cached.valid = false;
        if (!LoadCard(fileName, cached.card)) {
            Reply(reply, false, sector);
            return kFileError;
        }
        cached.file = now;
        cached.valid = exists;
    }
    TCard &card = cached.card;
    const auto stored = card.keys.find(sector);
    const std::string sectorKey = stored == card.keys.end() ? "FFFFFFFFFFFF" : stored->second;
    if (Hex(key, 6) != sectorKey) {
        Reply(reply, false, sector);
        return kWrongKey;
    }
    if (mode == 1) {
        const std::string written = Hex(data, 16);
        std::string &slot = card.blocks[{sector, block}];
        // Writing what the card already holds changes nothing on disk.
        if (slot != written || !exists) {
            slot = written;
            if (!SaveCard(fileName, card) || ::stat(fileName.c_str(), &cached.file) != 0) {
                cached.valid = false; // read the file afresh next time
                Reply(reply, false, sector);
                return kFileError;
            }
            cached.valid = true;
        }
        Reply(reply, true, sector, Hex(data, 4));
        return kOk;
    }
    const auto found = card.blocks.find({sector, block});
    const std::string content = found == card.blocks.end() ? std::string(32, '0') : found->second;
    Reply(reply, true, sector, content.substr(0, 8));
    return kOk;
}

} // extern "C"
