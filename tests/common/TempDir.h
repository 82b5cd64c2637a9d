#pragma once
#include <string>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes. Path() ends with a separator, like the executable directory.
class TTempDir {
  public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir &) = delete;
    TTempDir &operator=(const TTempDir &) = delete;

    const std::string &Path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + name; }

  private:
    std::string path_;
};

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &content);
bool FileExists(const std::string &path);

} // namespace testing_support
