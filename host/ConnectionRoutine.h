#pragma once
#include "host/DeviceMonitor.h"
#include "host/Globals.h"
#include "host/InterfaceKind.h"
#include "host/MessageHandler.h"
#include "platform/Listener.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace host {

// The monitor of the device in a slot: one per device, so that every caller shares its lock.
template <class TDevice> TDeviceMonitor<TDevice> &MonitorOf(TDevice *device)
{
    static std::mutex mutex;
    static std::map<TDevice *, std::unique_ptr<TDeviceMonitor<TDevice>>> monitors;
    std::lock_guard lock(mutex);
    std::unique_ptr<TDeviceMonitor<TDevice>> &monitor = monitors[device];
    if (!monitor)
        monitor = std::make_unique<TDeviceMonitor<TDevice>>(device);
    return *monitor;
}

// The request handler of an interface kind, created for one connection; none for another kind.
std::unique_ptr<TMessageHandler> CreateMessageHandler(std::int32_t kind, TInfoMemo *memo);

// Serves one accepted connection on its own thread: creates the handler of InterfaceKind, reads
// the request to its zero byte, decodes it and hands it to the handler. A failure ends the
// connection quietly; the listener closes it afterwards.
void ServeConnection(platform::TServerConnection &connection, TInfoMemo *memo);
// The same with the handler made by the kind's entry.
void ServeConnection(platform::TServerConnection &connection, const TInterfaceKind &kind);

} // namespace host
