#pragma once
#include "platform/DateTime.h"

#include <cstdint>
#include <mutex>
#include <string>

struct sqlite3;

namespace host {
class TLogFile;
}

namespace doorlock {

// The issue-card record store on Client.mdb (SQLite): rooms' last check-in times (T_Room) and the
// cards written (T_IssueCardRecord). The store never creates the file or its tables. Date-times
// are kept as local text "YYYY-MM-DD HH:MM:SS.fff" to the millisecond ("YYYY-MM-DD HH:MM:SS" for
// a whole second); a NULL or empty value reads as 0.
// Each operation catches every failure, writes its bare message to the log and returns.
// Thread rule: any thread may call; one connection, and one statement at a time on it, under an
// internal mutex. A caller's sequence of operations is not atomic (callers run it inside one Use
// of the door-lock device's monitor for that).
class TDoorlockRecordManager {
  public:
    // Log takes the failures and the new-room lines; it outlives the store. Opens nothing.
    explicit TDoorlockRecordManager(host::TLogFile &Log);
    ~TDoorlockRecordManager();
    TDoorlockRecordManager(const TDoorlockRecordManager &) = delete;
    TDoorlockRecordManager &operator=(const TDoorlockRecordManager &) = delete;

    // Opens DatabaseFileName read-write, never creating it; throws std::runtime_error with the
    // bare failure message. After a failure each operation tries to open it afresh.
    void Open();

    // The room's stored time: the first row's, or 0 when there is no row, no value or a failure.
    platform::TDateTime GetLastCheckInTime(const std::string &RoomNo);
    // Sets the time on every row of the room; inserts the room when there is none.
    void UpdateLastCheckInTime(const std::string &RoomNo, platform::TDateTime LastCheckInTime);
    // Adds a row and logs "新建房间" + RoomNo once it is stored.
    void InsertRoom(const std::string &RoomNo, platform::TDateTime LastCheckInTime);
    void AddIssueCardRecord(const std::string &RegisterId, const std::string &CardNo, const std::string &RoomNo,
                            std::int32_t CardType, platform::TDateTime LastCheckInTime, platform::TDateTime CheckInTime,
                            platform::TDateTime CheckOutTime, bool IsCopy, const std::string &GuestName,
                            platform::TDateTime OpratingTime);

    std::string DatabaseFileName;

  private:
    // Both expect mutex_ to be held.
    void OpenConnection();
    void InsertRoomLocked(const std::string &RoomNo, platform::TDateTime LastCheckInTime);

    host::TLogFile &log_;
    std::mutex mutex_;
    sqlite3 *Connection = nullptr;
};

// The text a date-time is stored as: local time to the nearest millisecond,
// "YYYY-MM-DD HH:MM:SS.fff", or "YYYY-MM-DD HH:MM:SS" when that is a whole second.
std::string DateTimeToDbText(platform::TDateTime value);
// Reads "YYYY-MM-DD[ HH:MM[:SS[.fff]]]" (or with 'T' for the blank); the empty text is 0.
// Throws std::runtime_error for any other text.
platform::TDateTime DbTextToDateTime(const std::string &text);

} // namespace doorlock
