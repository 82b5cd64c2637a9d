/*
 * Reads the [Network] section of the given settings file into a TNetworkOption that Admits later
 * checks addresses against. Load reads the two keys separately. A comma-separated AllowedClients
 * value goes through ParseAllowedClients, which keeps the ranges only when every entry parses.
 * IdleTimeoutSeconds is kept only when it is an integer within the range. Any value that is
 * refused leaves its limit at the default-constructed "off" state and leaves one log entry behind.
 */
#include "common/NetworkOptionUnit.h"

#include "common/LogFileUnit.h"
#include "common/TrimBlanks.h"
#include "platform/IniFile.h"
#include "platform/StrToInt.h"

#include <algorithm>
#include <string_view>

namespace host {

namespace {

const std::string kNetwork = "Network";
// The upper bound Load accepts for IdleTimeoutSeconds; a larger value is logged and the timeout
// stays 0.
constexpr std::int32_t kLongestIdleTimeout = 86400; // a day

// The ranges of a comma-separated list; nothing when an entry is malformed, each such entry logged.
std::vector<platform::TIpv4Range> ParseAllowedClients(std::string_view list, TLogFile &log)
{
    std::vector<platform::TIpv4Range> ranges;
    // Set by any bad entry, but the loop still goes on so that every bad entry gets its own log
    // line.
    bool malformed = false;
    for (;;) {
        const std::size_t comma = list.find(',');
        // The entry runs up to the next comma, or to the end when there is none, with blanks
        // trimmed; a trailing comma therefore yields an empty last entry that is also handed to
        // Parse.
        const std::string entry = TrimBlanks(list.substr(0, comma));
        if (const auto range = platform::TIpv4Range::Parse(entry)) {
            ranges.push_back(*range);
        } else {
            log.Write("[Network] AllowedClients: \"" + entry +
                      "\" is not an IPv4 address or range; the allow-list is off");
            malformed = true;
        }
        if (comma == std::string_view::npos)
            break;
        // Drops the entry and its comma so that the next find starts at the following entry.
        list.remove_prefix(comma + 1);
    }
    // All or nothing: with three entries of which one is malformed, all three are dropped, the
    // list ends up empty, and Admits then serves every client.
    if (malformed)
        ranges.clear();
    return ranges;
}

} // namespace

TNetworkOption TNetworkOption::Load(const std::string &fileName, TLogFile &log)
{
    const platform::TIniFile ini(fileName);
    TNetworkOption option;

    const std::string clients = ini.ReadString(kNetwork, "AllowedClients", "");
    // A missing or empty key skips parsing, which leaves the list empty and the allow-list off
    // without any log entry.
    if (!clients.empty())
        option.AllowedClients = ParseAllowedClients(clients, log);

    const std::string timeout = ini.ReadString(kNetwork, "IdleTimeoutSeconds", "");
    if (!timeout.empty()) {
        const std::optional<std::int32_t> seconds = platform::TryStrToInt(timeout);
        // Zero is accepted and stored, which is the same as off; a negative value, one above a
        // day, or text that is not a number is logged instead and leaves the default 0.
        if (seconds && *seconds >= 0 && *seconds <= kLongestIdleTimeout)
            option.IdleTimeoutSeconds = *seconds;
        else
            log.Write("[Network] IdleTimeoutSeconds: \"" + timeout +
                      "\" is not a number of seconds from 1 to 86400; the idle timeout is off");
    }
    return option;
}

bool TNetworkOption::Admits(platform::TIpv4Address address) const
{
    // An empty list admits everyone; otherwise the first range that contains the address is
    // enough.
    return AllowedClients.empty() ||
           std::any_of(AllowedClients.begin(), AllowedClients.end(),
                       [address](const platform::TIpv4Range &range) { return range.Contains(address); });
}

} // namespace host
