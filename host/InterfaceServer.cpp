/*
 * Wraps the platform listener for one interface kind. The constructor builds the connection
 * routine and the network limits, Start reads the kind's port from the settings and opens the
 * listener, and Stop and Active pass straight through to it.
 */
#include "host/InterfaceServer.h"

#include "common/LogFileUnit.h"
#include "common/NetworkOptionUnit.h"
#include "common/SysOptionUnit.h"
#include "host/ConnectionRoutine.h"

#include <chrono>

namespace host {

namespace {

// The listener's limits for the network settings; each refusal and each idle close is logged.
platform::TConnectionLimits LimitsFor(const TNetworkOption &network, TLogFile &log)
{
    platform::TConnectionLimits limits;
    if (!network.AllowedClients.empty())
        limits.Admit = [network, &log](platform::TIpv4Address peer) {
            if (network.Admits(peer))
                return true;
            log.Write("Connection from " + platform::FormatIpv4Address(peer) +
                      " refused: not in [Network] AllowedClients");
            return false;
        };
    // A value of zero or below leaves both IdleTimeout and IdleClosed unset.
    if (const std::int32_t seconds = network.IdleTimeoutSeconds; seconds > 0) {
        limits.IdleTimeout = std::chrono::seconds(seconds);
        limits.IdleClosed = [seconds, &log](platform::TIpv4Address peer) {
            log.Write("Connection from " + platform::FormatIpv4Address(peer) + " closed: no whole request in " +
                      std::to_string(seconds) + " s");
        };
    }
    return limits;
}

} // namespace

TInterfaceServer::TInterfaceServer(const TInterfaceKind &kind, const TSysOption &settings,
                                   const TNetworkOption &network, TLogFile &log)
    : kind_(kind), settings_(settings),
      // The routine holds the entry itself, not the server: an abandoned connection may outlive it.
      listener_([&kind](platform::TServerConnection &connection) { ServeConnection(connection, kind); },
                LimitsFor(network, log))
{
}

void TInterfaceServer::Start()
{
    // PortNo is a pointer to a TSysOption member, so an entry holding &TSysOption::MemberPortNo
    // listens on settings_.MemberPortNo, read as it stands when Start is called.
    listener_.SetPort(settings_.*kind_.PortNo);
    listener_.Start();
}

void TInterfaceServer::Stop()
{
    listener_.Stop();
}

bool TInterfaceServer::Active() const
{
    return listener_.Active();
}

} // namespace host
