#pragma once
// The card reader vendor's library: librfl32.so (RFL32.DLL on Windows), loaded from the
// program's own directory only, with its three exports looked up at once.

#include <cstdint>
#include <string>

namespace host {
class TLogFile;
}

namespace member::rfl32 {

// Opens the reader on a port (-1 USB, 0 to 5 COM1 to COM6); a handle above 1 means success.
using TOpenPort = std::int32_t (*)(std::int32_t Port);
// Closes the reader; the result means nothing.
using TClosePort = std::int32_t (*)(std::int32_t Handle);
// Reads (Mode 0) or writes (Mode 1) the 16-byte Data block of Sector/Block with the 6-byte Key;
// the library puts its reply text into the 56-byte Reply buffer. A write returns 1 on success.
using TMwReadcard = std::int32_t (*)(std::int32_t Handle, unsigned char *Data, unsigned char *Key, char *Reply,
                                     unsigned char Sector, unsigned char Block, unsigned char Mode);

struct TReaderLibrary {
    TOpenPort OpenPort;
    TClosePort ClosePort;
    TMwReadcard MwReadcard;
};

// The file name of the library inside the program's directory.
inline constexpr const char *LibraryFileName = "librfl32.so";

// The library with all three exports, loaded from the directory (with its separator) on the
// first call and kept for the life of the process; nullptr after logging the reason when it
// cannot be loaded, and the next call tries again.
// Thread rule: any thread may call it.
const TReaderLibrary *ReaderLibrary(const std::string &directory, host::TLogFile &log);

} // namespace member::rfl32
