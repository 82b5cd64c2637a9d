#pragma once
#include "common/DeviceMonitor.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace host {
class TSysOption;
}

namespace doorlock {

class TBaseDoorlock;
class TDoorlockRecordManager;

// A room card to write, as read from a request or typed in the test dialog.
struct TRoomCard {
    std::string RegisterId;
    std::string BuildingCode;
    std::string FloorCode;
    std::string RoomNo;
    std::string GuestName;
    platform::TDateTime CheckInTime = 0;
    platform::TDateTime CheckOutTime = 0;
    bool IsCopy = false;
};

// The outcome of a card operation: the device's result and the card number it left (0 when it
// left none, or when there is no device).
struct TCardResult {
    bool Ok = false;
    std::int64_t CardNo = 0;
};

// The room key: building, floor and room joined ("00", "01", "01" give "000101").
std::string RoomKey(const TRoomCard &Card);

// Writes the card by the start-time rule, its store and device calls inside one Use of Device:
// - UseNativeDoorlockDb on, a copy: the room's last check-in time; when it has none, Now less
//   DelayMinutes, and the room is stored with it before the card is written;
// - UseNativeDoorlockDb on, not a copy: Now less DelayMinutes, which becomes the room's last
//   check-in time once the card is written;
// - UseNativeDoorlockDb off: the card's check-in time.
// With SaveDoorlockRecord on an issue record is added after every attempt. Settings are read at
// each call; the store may be none (its steps are left out). Not Ok without a device; a device
// error passes through and skips the steps after it.
TCardResult IssueRoomCard(const host::TSysOption &Settings, TDoorlockRecordManager *Store,
                          host::TDeviceMonitor<TBaseDoorlock> &Device, const TRoomCard &Card);

} // namespace doorlock
