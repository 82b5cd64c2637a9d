/*
 * Wraps dlopen, dlsym and dlclose, keeping the text of the last loader failure for Error().
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {
std::string LoaderError(const std::string &fallback)
{
    const char *text = ::dlerror();
    // dlerror gives null when no error is pending, hence the fallback text.
    return text ? text : fallback;
}
} // namespace

TSharedLibrary::TSharedLibrary(const std::string &path)
{
    // A name without a slash would make dlopen search the library path.
    if (path.find('/') == std::string::npos) {
        error_ = path + ": not a full path";
        return;
    }
    ::dlerror();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        error_ = LoaderError(path + ": cannot be loaded");
}

TSharedLibrary::~TSharedLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void *TSharedLibrary::Symbol(const char *name)
{
    if (!handle_)
        return nullptr;
    ::dlerror();
    void *address = ::dlsym(handle_, name);
    if (!address)
        error_ = LoaderError(std::string("undefined symbol: ") + name);
    return address;
}

} // namespace platform
