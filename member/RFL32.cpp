#include "member/RFL32.h"

#include "platform/ExeDir.h"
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

const TReaderLibrary *ReaderLibrary(std::string &error)
{
    std::lock_guard lock(loadLock);
    if (library)
        return &exports;

    const std::string path = platform::ExecutableDirectory() + LibraryFileName;
    auto candidate = std::make_unique<platform::TSharedLibrary>(path);
    if (!candidate->IsOpen()) {
        error = "Unable to load the card reader library: " + candidate->Error();
        return nullptr;
    }
    void *openPort = candidate->Symbol("OpenPort");
    void *closePort = openPort ? candidate->Symbol("ClosePort") : nullptr;
    void *mwReadcard = closePort ? candidate->Symbol("MwReadcard") : nullptr;
    if (!mwReadcard) {
        error = "Unable to load the card reader library: " + candidate->Error();
        return nullptr;
    }
    exports.OpenPort = reinterpret_cast<TOpenPort>(openPort);
    exports.ClosePort = reinterpret_cast<TClosePort>(closePort);
    exports.MwReadcard = reinterpret_cast<TMwReadcard>(mwReadcard);
    library = candidate.release();
    return &exports;
}

} // namespace member::rfl32
