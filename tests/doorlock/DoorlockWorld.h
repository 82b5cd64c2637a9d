#pragma once
#include "common/DeviceMonitor.h"
#include "common/LogFileUnit.h"
#include "common/SysOptionUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "platform/DateTime.h"
#include "tests/common/FakeDoorlock.h"
#include "tests/common/TempDir.h"

#include <string>
#include <vector>

namespace testing_support {

// The door-lock side of the host in a temporary directory: the log file, default settings, a
// fresh Client.mdb opened by the record store, the fake device in its monitor, and the clock fixed
// at 2024-05-06 10:15:00 (put back when it goes).
class TDoorlockWorld {
  public:
    TDoorlockWorld();
    ~TDoorlockWorld();
    TDoorlockWorld(const TDoorlockWorld &) = delete;
    TDoorlockWorld &operator=(const TDoorlockWorld &) = delete;

    // A request handler over this world's log, settings, store and device.
    doorlock::TDoorlockMessageHandler Handler();

    // The log's entries without their time stamps; a multi-line entry is joined with CR LF.
    std::vector<std::string> LogEntries() const;
    std::string LogText() const;

    // Runs statements on Client.mdb over a connection of its own.
    void Exec(const std::string &sql) const;
    // The rows of a query, each column as text; NULL reads as "<NULL>".
    std::vector<std::vector<std::string>> Rows(const std::string &sql) const;

    TTempDir dir;
    host::TLogFile log;
    host::TSysOption option;
    doorlock::TDoorlockRecordManager store{log};
    TFakeDoorlock device;
    host::TDeviceMonitor<doorlock::TBaseDoorlock> monitor{&device};
};

// 2024-05-06 10:15:00, the fixed Now.
platform::TDateTime FixedNow();
// "yyyy-mm-dd hh:nn:ss" (or a date or time alone) in the process-wide formats.
platform::TDateTime At(const std::string &text);
// The value to the millisecond, for exact comparisons that read well.
std::string Stamp(platform::TDateTime value);

} // namespace testing_support
