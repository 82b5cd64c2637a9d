/*
 * Tests the IPv4 helpers, where an address is a 32-bit value whose first part is the highest byte.
 * Parsing is strict: exactly four decimal parts from 0 to 255 of at most three digits, with no
 * signs, blanks, hex or extra text. A range is such an address with an optional prefix length from
 * /0 to /32, and only the prefix bits decide membership.
 */
#include "platform/Ipv4Range.h"

#include <gtest/gtest.h>

#include <vector>

using platform::FormatIpv4Address;
using platform::ParseIpv4Address;
using platform::TIpv4Address;
using platform::TIpv4Range;

namespace {

TEST(Ipv4Address, OnlyTheStrictDottedQuadReads)
{
    const struct {
        const char *text;
        std::optional<TIpv4Address> address;
    } cases[] = {
        {"127.0.0.1", 0x7F000001},       {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF}, {"192.168.001.010", 0xC0A8010A}, // leading zeros are still decimal
        {"256.0.0.1", std::nullopt},     {"1.2.3.999", std::nullopt},
        {"1.2.3", std::nullopt},         {"1.2.3.4.5", std::nullopt},
        {"1..3.4", std::nullopt},        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},        {"", std::nullopt},
        {"+1.2.3.4", std::nullopt},      {"1.-2.3.4", std::nullopt},
        {" 1.2.3.4", std::nullopt},      {"1.2.3.4 ", std::nullopt},
        {"0x7F.0.0.1", std::nullopt},    {"0001.2.3.4", std::nullopt},
        {"1.2.3.4a", std::nullopt},      {"localhost", std::nullopt},
        {"::1", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A parse failure is an empty optional, so both outcomes compare with one EXPECT_EQ.
        EXPECT_EQ(ParseIpv4Address(c.text), c.address);
    }
}

TEST(Ipv4Address, FormatsDotted)
{
    EXPECT_EQ(FormatIpv4Address(0x7F000002), "127.0.0.2");
    EXPECT_EQ(FormatIpv4Address(0), "0.0.0.0");
    EXPECT_EQ(FormatIpv4Address(0xFFFFFFFF), "255.255.255.255");
    // The formatted text has no leading zeros.
    EXPECT_EQ(FormatIpv4Address(0xC0A8010A), "192.168.1.10");
}

TEST(Ipv4Range, HoldsTheAddressesOfItsPrefix)
{
    const struct {
        const char *text;
        std::vector<const char *> inside, outside;
    } cases[] = {
        {"192.168.1.7", {"192.168.1.7"}, {"192.168.1.6", "192.168.1.8", "0.0.0.0"}},
        {"192.168.1.7/32", {"192.168.1.7"}, {"192.168.1.6", "192.168.1.8"}},
        {"127.0.0.0/30", {"127.0.0.0", "127.0.0.1", "127.0.0.2", "127.0.0.3"}, {"127.0.0.4", "127.0.0.5", "126.0.0.1"}},
        {"10.0.0.0/8", {"10.0.0.0", "10.255.255.255"}, {"9.255.255.255", "11.0.0.0"}},
        {"10.1.2.3/8", {"10.0.0.0", "10.200.0.1"}, {"11.1.2.3"}}, // bits past the prefix do not count
        {"172.16.0.0/12", {"172.16.0.1", "172.31.255.255"}, {"172.32.0.0", "172.15.255.255"}},
        {"0.0.0.0/0", {"0.0.0.0", "8.8.8.8", "255.255.255.255"}, {}},
        {"128.0.0.0/1", {"128.0.0.0", "255.255.255.255"}, {"127.255.255.255"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TIpv4Range> range = TIpv4Range::Parse(c.text);
        ASSERT_TRUE(range);
        for (const char *address : c.inside)
            EXPECT_TRUE(range->Contains(*ParseIpv4Address(address))) << address;
        for (const char *address : c.outside)
            EXPECT_FALSE(range->Contains(*ParseIpv4Address(address))) << address;
    }
}

TEST(Ipv4Range, MalformedRangesDoNotRead)
{
    // The prefix must be plain decimal from 0 to 32 right after the slash, and the address before
    // it must be a full, valid one.
    for (const char *text :
         {"1.2.3.4/33", "1.2.3.4/100", "1.2.3.4/", "/8", "1.2.3.4/-1", "1.2.3.4/+8", "1.2.3.4/8/8", "1.2.3.4 /8",
          "1.2.3.4/ 8", "1.2.3.4/8 ", "1.2.3.4/0x8", "1.2.3/8", "300.0.0.0/8", "1.2.3.4\\8", "1.2.3.4-1.2.3.9", "*"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TIpv4Range::Parse(text));
    }
}

} // namespace
