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
    TReaderLibrary found{};
    if (!candidate->IsOpen() || !candidate->Find("OpenPort", found.OpenPort) ||
        !candidate->Find("ClosePort", found.ClosePort) || !candidate->Find("MwReadcard", found.MwReadcard)) {
        log.Write("Unable to load the card reader library: " + candidate->Error());
        return nullptr;
    }
    exports = found;
    library = candidate.release();
    return &exports;
}

} // namespace member::rfl32
