#include "host/InterfaceServer.h"

#include "common/SysOptionUnit.h"
#include "host/ConnectionRoutine.h"

namespace host {

TInterfaceServer::TInterfaceServer(const TInterfaceKind &kind, const TSysOption &settings)
    : kind_(kind), settings_(settings),
      // The routine holds the entry itself, not the server: an abandoned connection may outlive it.
      listener_([&kind](platform::TServerConnection &connection) { ServeConnection(connection, kind); })
{
}

void TInterfaceServer::Start()
{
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
