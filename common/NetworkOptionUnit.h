#pragma once
#include "platform/Ipv4Range.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class TLogFile;

// The limits of an installation open to a wider network: section [Network] of Option.ini, read
// once at start-up and never written. A limit whose key is missing or empty is off; so is one
// with a malformed value, which is logged: a typo never shuts out the PMS.
// Thread rule: filled on the main thread before any connection; read-only afterwards.
class TNetworkOption {
  public:
    // Reads AllowedClients and IdleTimeoutSeconds from the file, one log entry per value ignored.
    static TNetworkOption Load(const std::string &fileName, TLogFile &log);

    // True when no allow-list is set or one of its ranges holds the address.
    bool Admits(platform::TIpv4Address address) const;

    std::vector<platform::TIpv4Range> AllowedClients; // empty: every client is served
    std::int32_t IdleTimeoutSeconds = 0;              // 0: a request may take as long as it likes
};

} // namespace host
