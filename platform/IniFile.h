#pragma once
// INI files with the behaviour of the Windows profile functions: section and key names match
// without regard to ASCII case, blanks around a value (and one pair of enclosing quotes) are not
// part of it, a missing or unreadable file reads as empty. Every read looks at the file afresh.
// Writing one key changes only that key's line, or adds the key at the end of its section, or the
// section at the end of the file; every other line stays byte for byte. A write replaces the file
// whole (temporary file and rename), so it never leaves a torn file behind; several keys written
// as one batch are all in the file, or none is.
// Thread rule: no state of its own; writers to one file are serialised by the caller.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A key that could not be written; the message is "Unable to write to <file>".
class EIniFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Key writes gathered to be made at once by TIniFile::Write, in the order given.
class TIniBatch {
  public:
    struct TKey {
        std::string section, key, value;
    };

    TIniBatch &WriteString(const std::string &section, const std::string &key, const std::string &value);
    // In decimal.
    TIniBatch &WriteInteger(const std::string &section, const std::string &key, std::int32_t value);
    // As "1" or "0".
    TIniBatch &WriteBool(const std::string &section, const std::string &key, bool value);

    const std::vector<TKey> &Keys() const { return keys_; }

  private:
    std::vector<TKey> keys_;
};

class TIniFile {
  public:
    explicit TIniFile(std::string fileName);

    const std::string &FileName() const { return fileName_; }

    // The value, or the default when the section or key is missing; a key present with an empty
    // value reads as the empty text.
    std::string ReadString(const std::string &section, const std::string &key, const std::string &fallback) const;
    bool ValueExists(const std::string &section, const std::string &key) const;
    // Decimal, or hexadecimal after "$" or "0x"; the default for anything else.
    std::int32_t ReadInteger(const std::string &section, const std::string &key, std::int32_t fallback) const;
    // A whole number by ReadInteger (default 1 or 0); any number other than 0 is true.
    bool ReadBool(const std::string &section, const std::string &key, bool fallback) const;

    // Throw EIniFileError when the file cannot be written (a file without write permission
    // counts as read-only, also for root).
    void WriteString(const std::string &section, const std::string &key, const std::string &value);
    void WriteInteger(const std::string &section, const std::string &key, std::int32_t value);
    void WriteBool(const std::string &section, const std::string &key, bool value);
    // The batch's keys, giving the bytes of as many single writes in a row but replacing the file
    // once: when EIniFileError is thrown, the file is as it was. An empty batch touches nothing.
    void Write(const TIniBatch &batch);

  private:
    std::string fileName_;
};

} // namespace platform
