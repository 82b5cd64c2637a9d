#pragma once
// A shared library loaded at run time by its full path (dlopen here; LoadLibrary on Windows).

#include <string>

namespace platform {

// Thread rule: open and look up from one thread at a time; the symbols found may be called from
// any thread while the object lives.
class TSharedLibrary {
  public:
    // Loads the library at exactly this path (never the search path); on failure IsOpen() is false
    // and Error() holds the loader's reason.
    explicit TSharedLibrary(const std::string &path);
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary &) = delete;
    TSharedLibrary &operator=(const TSharedLibrary &) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    // The address of an exported symbol; nullptr, with Error() set, when there is none.
    void *Symbol(const char *name);
    // Points the function at the export of that name; false, with Error() set, when there is none.
    template <class TFunction> bool Find(const char *name, TFunction &function)
    {
        function = reinterpret_cast<TFunction>(Symbol(name));
        return function != nullptr;
    }
    // The loader's text for the last failure.
    const std::string &Error() const { return error_; }

  private:
    void *handle_ = nullptr;
    std::string error_;
};

} // namespace platform
