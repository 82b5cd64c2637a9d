/*
 * Keeps the door-lock store's SQLite data. Each public operation takes the mutex, opens the
 * connection on first use through OpenConnection, runs one prepared statement through the local
 * TQuery wrapper, and logs any exception instead of passing it on. Date-times cross the database
 * as text made by DateTimeToDbText and read back by DbTextToDateTime. UpdateLastCheckInTime falls
 * back to inserting the room while still holding the lock.
 */
#include "doorlock/DoorlockRecordManagerUnit.h"

#include "common/LogFileUnit.h"

#include <sqlite3.h>

#include <cctype>
#include <stdexcept>

namespace doorlock {

namespace {

// The insert of an issue record, as its two lines.
constexpr const char *kIssueRecordLine1 = "insert into T_IssueCardRecord(RegisterId, CardNo, RoomNo, CardType, "
                                          "LastCheckInTime, CheckInTime, CheckOutTime, IsCopy, GuestName, "
                                          "OpratingTime)";
// The two lines are joined with a newline before preparing; each :name here is bound by name in
// AddIssueCardRecord.
constexpr const char *kIssueRecordLine2 = " Values(:RegisterId, :CardNo, :RoomNo, :CardType, :LastCheckInTime, "
                                          ":CheckInTime, :CheckOutTime, :IsCopy, :GuestName, :OpratingTime)";

// One prepared statement, finalised when it goes. Failures throw with SQLite's bare message.
class TQuery {
  public:
    TQuery(sqlite3 *db, const std::string &sql) : db_(db)
    {
        // On failure stmt_ is left null, and the destructor's finalize of a null statement does
        // nothing.
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            Fail();
    }
    ~TQuery() { sqlite3_finalize(stmt_); }
    TQuery(const TQuery &) = delete;
    TQuery &operator=(const TQuery &) = delete;

    void SetText(const char *name, const std::string &value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the temporary string from SetDateTime
        // may go once the call returns.
        Check(sqlite3_bind_text(stmt_, Index(name), value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    void SetDateTime(const char *name, platform::TDateTime value) { SetText(name, DateTimeToDbText(value)); }
    void SetInteger(const char *name, std::int32_t value) { Check(sqlite3_bind_int(stmt_, Index(name), value)); }
    void SetBoolean(const char *name, bool value) { SetInteger(name, value ? 1 : 0); }

    // Steps to the next row; false when there is none.
    bool Next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail();
        return false;
    }

    // Runs a statement that returns no rows; the number of rows it changed.
    int ExecSQL()
    {
        // Steps until done so that any error surfaces; sqlite3_changes then reports the rows
        // changed by this statement, as it is the last one run on the connection.
        while (Next()) {
        }
        return sqlite3_changes(db_);
    }

    // The column of the current row; NULL and the empty text read as 0.
    platform::TDateTime DateTimeField(int column)
    {
        // Checked first because NULL would otherwise come back as a null text pointer; an empty
        // text still reads as 0 through DbTextToDateTime.
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
            return 0;
        const unsigned char *text = sqlite3_column_text(stmt_, column);
        return DbTextToDateTime(text ? reinterpret_cast<const char *>(text) : "");
    }

  private:
    int Index(const char *name)
    {
        // Index 0 would make the bind fail with a bare range error; throwing here names the
        // missing parameter instead.
        const int index = sqlite3_bind_parameter_index(stmt_, name);
        if (index == 0)
            throw std::runtime_error(std::string("no such parameter: ") + name);
        return index;
    }
    void Check(int rc)
    {
        if (rc != SQLITE_OK)
            Fail();
    }
    [[noreturn]] void Fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }

    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// Reads exactly `width` digits at pos.
bool Digits(const std::string &s, std::size_t &pos, std::size_t width, int &value)
{
    // Fails without reading when fewer than width bytes remain, such as three digits left where
    // four are asked for.
    if (pos + width > s.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = s[pos + i];
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return true;
}

bool Expect(const std::string &s, std::size_t &pos, char c)
{
    if (pos >= s.size() || s[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

std::string DateTimeToDbText(platform::TDateTime value)
{
    // To the millisecond, so that a room's time reads back as the start written on its card; a
    // whole second keeps the short form that rows have always had.
    const bool wholeSecond = platform::DecodeDateTime(value).millisecond == 0;
    // A value at 08:15:30.250 keeps the .250 suffix, while one at exactly 08:15:30 is written
    // without a fraction.
    return platform::FormatDateTime(wholeSecond ? "yyyy-mm-dd hh:nn:ss" : "yyyy-mm-dd hh:nn:ss.zzz", value);
}

platform::TDateTime DbTextToDateTime(const std::string &text)
{
    if (text.empty())
        return 0;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // The date part is required; text that ends after the day reads as midnight of that day,
    // because every time field stays 0.
    bool ok = Digits(text, pos, 4, y) && Expect(text, pos, '-') && Digits(text, pos, 2, mo) && Expect(text, pos, '-') &&
              Digits(text, pos, 2, d);
    if (ok && pos < text.size()) {
        ok = (Expect(text, pos, ' ') || Expect(text, pos, 'T')) && Digits(text, pos, 2, h) && Expect(text, pos, ':') &&
             Digits(text, pos, 2, mi);
        // Seconds are optional, so "HH:MM" alone is accepted.
        if (ok && Expect(text, pos, ':')) {
            ok = Digits(text, pos, 2, s);
            if (ok && Expect(text, pos, '.')) {
                // Milliseconds from the first three digits of the fraction.
                int scale = 100;
                // A '.' must be followed by something. Worked: ".25" gives 200+50 = 250 ms, and
                // ".1234" gives 123 because scale drops to 0 and the fourth digit is consumed but
                // adds nothing.
                ok = pos < text.size();
                while (ok && pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
                    ms += (text[pos++] - '0') * scale;
                    scale /= 10;
                }
            }
        }
        // Any byte left over, such as a zone suffix, makes the whole text invalid.
        ok = ok && pos == text.size();
    }
    if (!ok)
        throw std::runtime_error("'" + text + "' is not a valid date and time");
    return platform::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

TDoorlockRecordManager::TDoorlockRecordManager(host::TLogFile &Log) : log_(Log) {}

TDoorlockRecordManager::~TDoorlockRecordManager()
{
    // Closing a null handle does nothing, so a store that never opened needs no check.
    sqlite3_close(Connection);
}

void TDoorlockRecordManager::Open()
{
    std::lock_guard lock(mutex_);
    OpenConnection();
}

void TDoorlockRecordManager::OpenConnection()
{
    // An open connection is reused; a failed open leaves Connection null, so the next operation
    // tries again.
    if (Connection)
        return;
    // An empty name would give SQLite a temporary database; the store only ever uses Client.mdb.
    if (DatabaseFileName.empty())
        throw std::runtime_error(sqlite3_errstr(SQLITE_CANTOPEN));
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(DatabaseFileName.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite reads the file lazily; reading the schema now shows a damaged file at set-up.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; its message is taken before
        // it is closed, and the text for the bare code serves when there is no handle.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    Connection = db;
}

platform::TDateTime TDoorlockRecordManager::GetLastCheckInTime(const std::string &RoomNo)
{
    std::lock_guard lock(mutex_);
    try {
        OpenConnection();
        TQuery query(Connection, "select LastCheckInTime from T_Room where RoomNo=:RoomNo");
        query.SetText(":RoomNo", RoomNo);
        return query.Next() ? query.DateTimeField(0) : 0;
    } catch (const std::exception &e) {
        log_.Write(e.what());
        // A failure is logged and reads as 0, the same as a room never stored, so callers cannot
        // tell the two apart.
        return 0;
    }
}

void TDoorlockRecordManager::UpdateLastCheckInTime(const std::string &RoomNo, platform::TDateTime LastCheckInTime)
{
    std::lock_guard lock(mutex_);
    int rowsAffected = 0;
    try {
        OpenConnection();
        TQuery query(Connection, "update T_Room set LastCheckInTime=:LastCheckInTime where RoomNo=:RoomNo");
        query.SetDateTime(":LastCheckInTime", LastCheckInTime);
        query.SetText(":RoomNo", RoomNo);
        rowsAffected = query.ExecSQL();
    } catch (const std::exception &e) {
        log_.Write(e.what());
        return;
    }
    // Zero changed rows means the room has no row yet. The insert runs under the same lock, so no
    // other store call can add the room in between. A failed update returns above and inserts
    // nothing.
    if (rowsAffected == 0)
        InsertRoomLocked(RoomNo, LastCheckInTime);
}

void TDoorlockRecordManager::InsertRoom(const std::string &RoomNo, platform::TDateTime LastCheckInTime)
{
    std::lock_guard lock(mutex_);
    InsertRoomLocked(RoomNo, LastCheckInTime);
}

void TDoorlockRecordManager::InsertRoomLocked(const std::string &RoomNo, platform::TDateTime LastCheckInTime)
{
    try {
        OpenConnection();
        TQuery query(Connection, "insert into T_Room(RoomNo, LastCheckInTime) Values(:RoomNo, :LastCheckInTime)");
        query.SetText(":RoomNo", RoomNo);
        query.SetDateTime(":LastCheckInTime", LastCheckInTime);
        query.ExecSQL();
    } catch (const std::exception &e) {
        log_.Write(e.what());
        return;
    }
    // Logged only after the insert succeeded; a failure logs just SQLite's message.
    log_.Write("新建房间" + RoomNo);
}

void TDoorlockRecordManager::AddIssueCardRecord(const std::string &RegisterId, const std::string &CardNo,
                                                const std::string &RoomNo, std::int32_t CardType,
                                                platform::TDateTime LastCheckInTime, platform::TDateTime CheckInTime,
                                                platform::TDateTime CheckOutTime, bool IsCopy,
                                                const std::string &GuestName, platform::TDateTime OpratingTime)
{
    std::lock_guard lock(mutex_);
    try {
        OpenConnection();
        TQuery query(Connection, std::string(kIssueRecordLine1) + "\n" + kIssueRecordLine2);
        query.SetText(":RegisterId", RegisterId);
        query.SetText(":CardNo", CardNo);
        query.SetText(":RoomNo", RoomNo);
        query.SetInteger(":CardType", CardType);
        query.SetDateTime(":LastCheckInTime", LastCheckInTime);
        query.SetDateTime(":CheckInTime", CheckInTime);
        query.SetDateTime(":CheckOutTime", CheckOutTime);
        // IsCopy is stored as the integer 1 or 0.
        query.SetBoolean(":IsCopy", IsCopy);
        query.SetText(":GuestName", GuestName);
        query.SetDateTime(":OpratingTime", OpratingTime);
        query.ExecSQL();
    } catch (const std::exception &e) {
        // Unlike InsertRoomLocked, success here writes nothing to the log.
        log_.Write(e.what());
    }
}

} // namespace doorlock
