#pragma once
// A device library that cannot be used, as one row of the tests that load one: its name in the
// test's name, where it lies, and the reason the log must give for it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testing_support {

struct TUnusableLibraryCase {
    const char *name;
    const char *library; // the path or folder the test puts it at; "" for none at all
    const char *reason;
};

// Named in the test's name and its output by its name alone.
inline void PrintTo(const TUnusableLibraryCase &c, std::ostream *out)
{
    *out << c.name;
}

inline std::string UnusableLibraryCaseName(const ::testing::TestParamInfo<TUnusableLibraryCase> &param)
{
    return param.param.name;
}

// Expects the log text to hold exactly one entry that starts with the prefix (after its time
// stamp), and that entry to give the reason.
inline void ExpectOneLoadFailure(const std::string &log, const std::string &prefix, const std::string &reason)
{
    const std::size_t at = log.find(" " + prefix);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(at, log.rfind(" " + prefix)) << "one entry only:\n" << log;
    const std::string entry = log.substr(at + 1, log.find("\r\n", at) - at - 1);
    EXPECT_NE(entry.find(reason), std::string::npos) << entry;
}

} // namespace testing_support
