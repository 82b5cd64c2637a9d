#pragma once
// What differs between the interface kinds. The kind table holds one entry per kind; the
// connection routine, the main window and the About box read the entry of the kind they serve
// and never ask which kind it is.

#include "common/MessageHandler.h"
#include "common/SysOptionUnit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host {

enum : std::int32_t { ikDoorlock = 1, ikPolice = 2, ikMember = 3 };

struct TInterfaceKind {
    std::int32_t Kind = 0;                      // ikDoorlock, ikPolice or ikMember
    std::string Title;                          // the window's and the application's title
    std::string StartLine;                      // the memo's line when the listener starts
    std::int32_t TSysOption::*PortNo = nullptr; // the setting that holds the listener's port
    // A new handler for one connection, bound to the collaborators it uses.
    std::function<std::unique_ptr<TMessageHandler>()> CreateHandler;
    // The Option action after the administrator password: the device's settings dialog.
    std::function<void()> ShowOptions;
    // The Test action: the device's hand-test dialog (or box).
    std::function<void()> Test;
};

} // namespace host
