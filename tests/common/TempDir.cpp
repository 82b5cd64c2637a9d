/*
 * Creates a uniquely named directory under the system temporary directory and removes it, with
 * everything in it, when the object is destroyed. Small helpers read, write and test files by
 * path.
 */
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TTempDir::TTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "cardinterface-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the path of the
    // directory it created.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TTempDir::~TTempDir()
{
    // Every filesystem error is ignored, so the destructor never throws, even while a test is
    // failing.
    std::error_code ignored;
    // Restore write bits that a test took away, so everything can be removed.
    for (auto &entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    // Streaming the whole buffer reads the file byte for byte. A file that is missing gives an
    // empty string.
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool FileExists(const std::string &path)
{
    return std::filesystem::exists(path);
}

} // namespace testing_support
