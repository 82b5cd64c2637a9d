#include "doorlock/IssueRoomCardUnit.h"

#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "host/Globals.h"
#include "host/SysOptionUnit.h"

#include <mutex>

namespace doorlock {

std::string RoomKey(const TRoomCard &Card)
{
    return Card.BuildingCode + Card.FloorCode + Card.RoomNo;
}

bool IssueRoomCard(TBaseDoorlock *Device, const TRoomCard &Card, std::int64_t &CardNo)
{
    const std::string roomKey = RoomKey(Card);
    std::lock_guard lock(host::DoorlockLock);
    TDoorlockRecordManager *store = host::DoorlockRecordManager;

    platform::TDateTime startTime;
    if (host::SysOption->UseNativeDoorlockDb && Card.IsCopy) {
        startTime = store ? store->GetLastCheckInTime(roomKey) : 0;
        if (startTime == 0) {
            startTime = platform::IncMinutes(platform::Now(), -std::int64_t{host::SysOption->DelayMinutes});
            if (store)
                store->InsertRoom(roomKey, startTime);
        }
    } else if (host::SysOption->UseNativeDoorlockDb) {
        startTime = platform::IncMinutes(platform::Now(), -std::int64_t{host::SysOption->DelayMinutes});
    } else {
        startTime = Card.CheckInTime;
    }

    bool result = false;
    if (Device)
        result = Device->WriteCard(Card.RegisterId, Card.BuildingCode, Card.FloorCode, Card.RoomNo, Card.GuestName,
                                   startTime, startTime, Card.CheckOutTime, Card.CheckOutTime, Card.IsCopy, CardNo);

    if (result && host::SysOption->UseNativeDoorlockDb && !Card.IsCopy && store)
        store->UpdateLastCheckInTime(roomKey, startTime);

    if (host::SysOption->SaveDoorlockRecord && store)
        store->AddIssueCardRecord(Card.RegisterId, std::to_string(CardNo), roomKey, 1, startTime, Card.CheckInTime,
                                  Card.CheckOutTime, Card.IsCopy, Card.GuestName, platform::Now());
    return result;
}

} // namespace doorlock
