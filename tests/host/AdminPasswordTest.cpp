/*
 * Checks how a stored admin password is compared. A hashed form starting with "$argon2id$" matches
 * only the exact text it was made from, case and trailing space included. A stored value without
 * that prefix is compared character for character. A value with the prefix but unusable contents
 * matches nothing.
 */
#include "host/AdminPassword.h"

#include <gtest/gtest.h>

using namespace host;

TEST(AdminPassword, HashedFormUsesAFreshSaltAndMatchesOnlyTheSameText)
{
    const std::string first = HashAdminPassword("Secret 1");
    const std::string second = HashAdminPassword("Secret 1");
    EXPECT_EQ(first.rfind("$argon2id$", 0), 0u);
    // Two hashes of the same text differ, yet each verifies, so every call salts anew.
    EXPECT_NE(first, second);
    EXPECT_TRUE(AdminPasswordMatches(first, "Secret 1"));
    EXPECT_TRUE(AdminPasswordMatches(second, "Secret 1"));
    EXPECT_FALSE(AdminPasswordMatches(first, "secret 1"));
    EXPECT_FALSE(AdminPasswordMatches(first, "Secret 1 "));
}

TEST(AdminPassword, EmptyPasswordCanBeHashed)
{
    const std::string hashed = HashAdminPassword("");
    EXPECT_TRUE(AdminPasswordMatches(hashed, ""));
    EXPECT_FALSE(AdminPasswordMatches(hashed, "x"));
}

TEST(AdminPassword, PlainTextMatchesCharacterForCharacter)
{
    EXPECT_FALSE(IsHashedPassword("admin"));
    EXPECT_TRUE(AdminPasswordMatches("admin", "admin"));
    EXPECT_FALSE(AdminPasswordMatches("admin", "Admin"));
    EXPECT_TRUE(AdminPasswordMatches("", ""));
    EXPECT_TRUE(AdminPasswordMatches("密码", "密码"));
}

TEST(AdminPassword, DamagedHashMatchesNothing)
{
    EXPECT_TRUE(IsHashedPassword("$argon2id$broken"));
    // Once the value is taken as hashed there is no plain-text comparison, so the damaged value
    // fails even against itself.
    EXPECT_FALSE(AdminPasswordMatches("$argon2id$broken", "$argon2id$broken"));
    EXPECT_FALSE(AdminPasswordMatches("$argon2id$broken", ""));
}
