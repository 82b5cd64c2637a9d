/*
 * Stores and checks the administrator password. A stored value that begins with the Argon2id
 * prefix is checked through libsodium, and any other value is compared as plain text. InitSodium
 * runs before each libsodium call.
 */
#include "host/AdminPassword.h"

#include <sodium.h>
#include <stdexcept>

namespace host {

namespace {

void InitSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

constexpr std::string_view kPrefix = "$argon2id$";

} // namespace

bool IsHashedPassword(std::string_view stored)
{
    // An empty or shorter stored value fails this prefix test, so it counts as plain text.
    return stored.substr(0, kPrefix.size()) == kPrefix;
}

std::string HashAdminPassword(std::string_view password)
{
    InitSodium();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing the password");
    // crypto_pwhash_str fills a zero-terminated string, so the conversion to std::string stops at
    // its end.
    return hashed;
}

bool AdminPasswordMatches(std::string_view stored, std::string_view entry)
{
    if (!IsHashedPassword(stored))
        return stored == entry;
    InitSodium();
    const std::string hashed(stored); // crypto_pwhash_str_verify wants a terminated string
    return crypto_pwhash_str_verify(hashed.c_str(), entry.data(), entry.size()) == 0;
}

} // namespace host
