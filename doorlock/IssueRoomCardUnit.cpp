/*
 * Computes a room card's key and start time, then writes the card through the monitored door-lock
 * device while keeping the record store's last check-in time for the room and its issue log in
 * step. IssueRoomCard holds the device through one Use for its whole run. The store reads, the
 * card write and the store updates therefore happen as one sequence, and the lambda's result is
 * what Use returns.
 */
#include "doorlock/IssueRoomCardUnit.h"

#include "common/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"

namespace doorlock {

std::string RoomKey(const TRoomCard &Card)
{
    return Card.BuildingCode + Card.FloorCode + Card.RoomNo;
}

TCardResult IssueRoomCard(const host::TSysOption &Settings, TDoorlockRecordManager *Store,
                          host::TDeviceMonitor<TBaseDoorlock> &Device, const TRoomCard &Card)
{
    const std::string roomKey = RoomKey(Card);
    // One Use over the whole rule: another operation never sees the room between its read and its update.
    return Device.Use([&](TBaseDoorlock *device) {
        platform::TDateTime startTime;
        if (Settings.UseNativeDoorlockDb && Card.IsCopy) {
            // With no store the time reads as 0 and falls through to the freshly computed time
            // below, which then cannot be stored.
            startTime = Store ? Store->GetLastCheckInTime(roomKey) : 0;
            if (startTime == 0) {
                // Negated so the start lies DelayMinutes in the past: DelayMinutes 10 at 12:00
                // gives 11:50.
                startTime = platform::IncMinutes(platform::Now(), -std::int64_t{Settings.DelayMinutes});
                if (Store)
                    Store->InsertRoom(roomKey, startTime);
            }
        } else if (Settings.UseNativeDoorlockDb) {
            startTime = platform::IncMinutes(platform::Now(), -std::int64_t{Settings.DelayMinutes});
        } else {
            startTime = Card.CheckInTime;
        }

        TCardResult result;
        // Without a device the result stays {false, 0}, yet the record step below still runs.
        if (device)
            result.Ok = device->WriteCard(Card.RegisterId, Card.BuildingCode, Card.FloorCode, Card.RoomNo,
                                          Card.GuestName, startTime, startTime, Card.CheckOutTime, Card.CheckOutTime,
                                          Card.IsCopy, result.CardNo);

        // Only an original card that the device wrote moves the room's last check-in time; copies
        // reuse the stored one.
        if (result.Ok && Settings.UseNativeDoorlockDb && !Card.IsCopy && Store)
            Store->UpdateLastCheckInTime(roomKey, startTime);

        if (Settings.SaveDoorlockRecord && Store)
            Store->AddIssueCardRecord(Card.RegisterId, std::to_string(result.CardNo), roomKey, 1, startTime,
                                      Card.CheckInTime, Card.CheckOutTime, Card.IsCopy, Card.GuestName,
                                      platform::Now());
        return result;
    });
}

} // namespace doorlock
