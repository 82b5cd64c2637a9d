#include "member/RFL32.h"

#include "common/LogFileUnit.h"
#include "platform/SharedLibrary.h"

#include <memory>
#include <mutex>

namespace member::rfl32 {

namespace {

std::mutex loadLock;
// Never unloaded once all exports are found: a connection thread may still be inside it at exit.
platform::TSharedLibrary *library = nullptr;
TReaderLibrary exports{};

} // namespace

const TReaderLibrary *ReaderLibrary(const std::string &directory, host::TLogFile &log)
{
    std::lock_guard lock(loadLock);
    if (library)
        return &exports;

    auto candidate = std::make_unique<platform::TSharedLibrary>(directory + LibraryFileName);
    void *openPort = candidate->IsOpen() ? candidate->Symbol("OpenPort") : nullptr;
    void *closePort = openPort ? candidate->Symbol("ClosePort") : nullptr;
    void *mwReadcard = closePort ? candidate->Symbol("MwReadcard") : nullptr;
    if (!mwReadcard) {
        log.Write("Unable to load the card reader library: " + candidate->Error());
        return nullptr;
    }
    exports.OpenPort = reinterpret_cast<TOpenPort>(openPort);
    exports.ClosePort = reinterpret_cast<TClosePort>(closePort);
    exports.MwReadcard = reinterpret_cast<TMwReadcard>(mwReadcard);
    library = candidate.release();
    return &exports;
}

} // namespace member::rfl32
