#pragma once
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace doorlock {

class TBaseDoorlock;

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

// The room key: building, floor and room joined ("00", "01", "01" give "000101").
std::string RoomKey(const TRoomCard &Card);

// Writes the card by the start-time rule, under host::DoorlockLock:
// - UseNativeDoorlockDb on, a copy: the room's last check-in time; when it has none, Now less
//   DelayMinutes, and the room is stored with it before the card is written;
// - UseNativeDoorlockDb on, not a copy: Now less DelayMinutes, which becomes the room's last
//   check-in time once the card is written;
// - UseNativeDoorlockDb off: the card's check-in time.
// With SaveDoorlockRecord on an issue record is added after every attempt. CardNo (set to 0 by
// the caller) holds the device's card number. False without a device; a device error passes
// through and skips the steps after it.
bool IssueRoomCard(TBaseDoorlock *Device, const TRoomCard &Card, std::int64_t &CardNo);

} // namespace doorlock
