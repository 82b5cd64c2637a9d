/*
 * Checks how TNetworkOption::Load reads the [Network] section of an Option.ini into an allow-list
 * and an idle timeout, and which log lines a bad value leaves. Each case writes a fresh file with
 * that section between two other sections, loads it with a log beside it under a fixed clock, then
 * asks Admits about parsed IPv4 addresses and compares the whole log text. A malformed allow-list
 * entry turns the whole list off so every address is admitted, a bad timeout leaves it at 0, and
 * each limit is judged apart from the other. A missing file or section gives no limit and creates
 * no log.
 */
#include "common/LogFileUnit.h"
#include "common/NetworkOptionUnit.h"
#include "platform/DateTime.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

using host::TLogFile;
using host::TNetworkOption;
using platform::ParseIpv4Address;
using namespace testing_support;

namespace {

// Matches the time the clock set in SetUp returns, so expected log lines can be built exactly.
const std::string kStamp = "2026-12-15 09:05:07 ";

// Builds the log line expected for one rejected allow-list entry; a list with several bad entries
// yields one such line per entry, in the order they appear.
std::string BadEntryLine(const std::string &entry)
{
    return kStamp + "[Network] AllowedClients: \"" + entry +
           "\" is not an IPv4 address or range; the allow-list is off\r\n";
}

std::string BadTimeoutLine(const std::string &value)
{
    return kStamp + "[Network] IdleTimeoutSeconds: \"" + value +
           "\" is not a number of seconds from 1 to 86400; the idle timeout is off\r\n";
}

// Option.ini with the given lines in its [Network] section (between sections of the host), in a
// fresh directory, loaded as at start-up with a log beside it and the clock fixed.
class NetworkOptionTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7); });
    }
    void TearDown() override { platform::SetClock(nullptr); }

    // Each call replaces dir, so the previous directory and its log are deleted and Log() reads
    // only what this load wrote.
    TNetworkOption Loaded(const std::string &section)
    {
        dir = std::make_unique<TTempDir>();
        WriteFile(dir->File("Option.ini"),
                  "[SysOption]\r\nMemberPortNo=8883\r\n[Network]\r\n" + section + "[DoorlockOption]\r\nLen=16\r\n");
        TLogFile log(dir->File("test.LOG"));
        return TNetworkOption::Load(dir->File("Option.ini"), log);
    }

    std::string Log() const { return ReadFile(dir->File("test.LOG")); }

    std::unique_ptr<TTempDir> dir;
};

TEST_F(NetworkOptionTest, AllowedClientsList)
{
    const struct {
        const char *name;
        std::string value;
        std::vector<const char *> admitted, refused;
        std::vector<std::string> ignored; // the malformed entries, logged in turn; the list is off
    } cases[] = {
        {"one address", "192.168.1.20", {"192.168.1.20"}, {"192.168.1.21", "127.0.0.1"}, {}},
        {"addresses and ranges, blanks around entries",
         " 192.168.1.20 ,\t10.0.0.0/8,127.0.0.1 ",
         {"192.168.1.20", "10.9.8.7", "127.0.0.1"},
         {"192.168.1.21", "11.0.0.0", "127.0.0.2"},
         {}},
        {"a /32 range is one address", "10.1.1.1/32", {"10.1.1.1"}, {"10.1.1.0", "10.1.1.2"}, {}},
        {"a /0 range admits everyone", "0.0.0.0/0", {"0.0.0.0", "203.0.113.9", "255.255.255.255"}, {}, {}},
        {"quotes around the value", "\"10.0.0.1, 10.0.0.2\"", {"10.0.0.1", "10.0.0.2"}, {"10.0.0.3"}, {}},
        {"an empty value is no list", "", {"203.0.113.9"}, {}, {}},
        {"blanks only are no list", "   ", {"203.0.113.9"}, {}, {}},
        {"one typo turns the whole list off", "10.0.0.1, 10.0.0.256, 10.0.0.2", {"203.0.113.9"}, {}, {"10.0.0.256"}},
        {"a host name", "pms.hotel.local", {"203.0.113.9"}, {}, {"pms.hotel.local"}},
        {"a prefix longer than 32", "10.0.0.0/33", {"203.0.113.9"}, {}, {"10.0.0.0/33"}},
        {"an empty entry", "10.0.0.1,,10.0.0.2", {"203.0.113.9"}, {}, {""}},
        {"a trailing comma", "10.0.0.1,", {"203.0.113.9"}, {}, {""}},
        {"a range with a dash", "10.0.0.1-10.0.0.9", {"203.0.113.9"}, {}, {"10.0.0.1-10.0.0.9"}},
        {"an IPv6 address", "::1", {"203.0.113.9"}, {}, {"::1"}},
        {"semicolons do not separate", "10.0.0.1;10.0.0.2", {"203.0.113.9"}, {}, {"10.0.0.1;10.0.0.2"}},
        {"every malformed entry is named", "10.0.0.1/40, 10.0.0.2, x", {"203.0.113.9"}, {}, {"10.0.0.1/40", "x"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TNetworkOption option = Loaded("AllowedClients=" + c.value + "\r\n");
        for (const char *address : c.admitted)
            EXPECT_TRUE(option.Admits(*ParseIpv4Address(address))) << address;
        for (const char *address : c.refused)
            EXPECT_FALSE(option.Admits(*ParseIpv4Address(address))) << address;
        std::string expectedLog;
        for (const std::string &entry : c.ignored)
            expectedLog += BadEntryLine(entry);
        EXPECT_EQ(Log(), expectedLog);
        // Only a rejected list is checked for emptiness; for a good list the Admits checks above
        // show its contents.
        if (!c.ignored.empty()) {
            EXPECT_TRUE(option.AllowedClients.empty());
        }
        // Only AllowedClients is written in these cases, so the timeout stays at its default of 0.
        EXPECT_EQ(option.IdleTimeoutSeconds, 0);
    }
}

TEST_F(NetworkOptionTest, IdleTimeoutSeconds)
{
    // Accepted values run from 1 to 86400 with blanks trimmed and a 0x prefix read as hex, so
    // "0x3C" gives 60; "0" and an empty value mean no timeout and log nothing, while values such
    // as "86401", "-5" or "99999999999" give 0 and one line quoting the value as written.
    const struct {
        const char *value;
        std::int32_t seconds;
        bool logged;
    } cases[] = {
        {"30", 30, false}, {"1", 1, false},  {"86400", 86400, false},  {" 45 ", 45, false}, {"0x3C", 60, false},
        {"0", 0, false},   {"", 0, false},   {"86401", 0, true},       {"-5", 0, true},     {"ten", 0, true},
        {"1.5", 0, true},  {"30s", 0, true}, {"99999999999", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const TNetworkOption option = Loaded(std::string("IdleTimeoutSeconds=") + c.value + "\r\n");
        EXPECT_EQ(option.IdleTimeoutSeconds, c.seconds);
        EXPECT_EQ(Log(), c.logged ? BadTimeoutLine(c.value) : "");
        // Only IdleTimeoutSeconds is written, so the allow-list stays off.
        EXPECT_TRUE(option.AllowedClients.empty());
    }
}

TEST_F(NetworkOptionTest, EachLimitIsReadOnItsOwn)
{
    // Key names match without regard to case; a bad value turns off only its own limit.
    TNetworkOption option = Loaded("allowedclients=10.0.0.1\r\nIDLETIMEOUTSECONDS=later\r\n");
    EXPECT_TRUE(option.Admits(*ParseIpv4Address("10.0.0.1")));
    EXPECT_FALSE(option.Admits(*ParseIpv4Address("10.0.0.2")));
    EXPECT_EQ(option.IdleTimeoutSeconds, 0);
    EXPECT_EQ(Log(), BadTimeoutLine("later"));

    // This load replaces the first; a trailing slash with no prefix length is a malformed entry,
    // yet the good timeout beside it still reads as 20.
    option = Loaded("AllowedClients=10.0.0.1/\r\nIdleTimeoutSeconds=20\r\n");
    EXPECT_TRUE(option.AllowedClients.empty());
    EXPECT_EQ(option.IdleTimeoutSeconds, 20);
    EXPECT_EQ(Log(), BadEntryLine("10.0.0.1/"));
}

TEST_F(NetworkOptionTest, NoSectionOrNoFileIsNoLimitAndNoLogEntry)
{
    // A file without [Network] and a missing file both leave both limits off, and the log file
    // must not even be created, since nothing is logged.
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "a file without [Network]" : "no file");
        TTempDir bare;
        if (withFile)
            WriteFile(bare.File("Option.ini"), "[SysOption]\r\nMemberPortNo=8883\r\n");
        TLogFile log(bare.File("test.LOG"));
        const TNetworkOption option = TNetworkOption::Load(bare.File("Option.ini"), log);
        EXPECT_TRUE(option.AllowedClients.empty());
        EXPECT_EQ(option.IdleTimeoutSeconds, 0);
        EXPECT_FALSE(FileExists(bare.File("test.LOG")));
    }
}

} // namespace
