#pragma once
// The administrator password's stored form: libsodium's Argon2id string ("$argon2id$..."), with
// its own salt and parameters. Any other stored value is the password itself in plain text.

#include <string>
#include <string_view>

namespace host {

bool IsHashedPassword(std::string_view stored);

// The hashed form of a password under a fresh random salt.
std::string HashAdminPassword(std::string_view password);

// True when the entry is the password the stored value holds: by the hash for the hashed form,
// character for character (case distinct) for plain text. A damaged hash matches nothing.
bool AdminPasswordMatches(std::string_view stored, std::string_view entry);

} // namespace host
