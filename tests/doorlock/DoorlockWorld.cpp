/*
 * Builds the door-lock test world and gives tests ways to look into it. The constructor fixes the
 * clock, creates a fresh Client.mdb in the temporary directory and opens the record store on it.
 * Exec and Rows each open their own SQLite connection to that same file for one call, so they see
 * what the store has written. LogEntries reads the log file back as entries with their stamps
 * removed.
 */
#include "tests/doorlock/DoorlockWorld.h"

#include "db/ClientDatabase.h"
#include "tests/common/LogStamp.h"

#include <sqlite3.h>

#include <stdexcept>

namespace testing_support {

namespace {

// Owns one SQLite connection for a single call. Because the flags omit SQLITE_OPEN_CREATE, a
// missing database file makes the open fail instead of creating an empty file.
struct TDb {
    explicit TDb(const std::string &fileName)
    {
        if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~TDb() { sqlite3_close(db); }
    sqlite3 *db = nullptr;
};

} // namespace

// log and option are built from dir, so dir must stay declared before them in the class.
TDoorlockWorld::TDoorlockWorld() : log(dir.File("20240506.LOG")), option(dir.File("Option.ini"))
{
    // Fixed before the database and store are created, so anything they stamp uses the same now.
    platform::SetClock([] { return FixedNow(); });
    doorlock::CreateClientDatabase(dir.File("Client.mdb"));
    store.DatabaseFileName = dir.File("Client.mdb");
    store.Open();
}

TDoorlockWorld::~TDoorlockWorld()
{
    platform::SetClock({});
}

doorlock::TDoorlockMessageHandler TDoorlockWorld::Handler()
{
    return doorlock::TDoorlockMessageHandler(log, option, &store, monitor);
}

std::string TDoorlockWorld::LogText() const
{
    return ReadFile(log.FileName());
}

// Splits the text on CR LF. A stamped line starts a new entry with its stamp removed, and an
// unstamped line is added to the previous entry. For example, stamped "A", plain "B", stamped "C"
// gives {"A\r\nB", "C"}. An unstamped first line becomes an entry of its own. After the last line,
// pos moves past the end, so a trailing CR LF adds no empty entry.
std::vector<std::string> TDoorlockWorld::LogEntries() const
{
    const std::string text = LogText();
    std::vector<std::string> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (IsStamped(line) || entries.empty())
            entries.push_back(IsStamped(line) ? line.substr(kStampLength) : line);
        else
            entries.back() += "\r\n" + line;
        pos = end + 2;
    }
    return entries;
}

void TDoorlockWorld::Exec(const std::string &sql) const
{
    TDb db(dir.File("Client.mdb"));
    char *message = nullptr;
    if (sqlite3_exec(db.db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "exec failed";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

std::vector<std::vector<std::string>> TDoorlockWorld::Rows(const std::string &sql) const
{
    TDb db(dir.File("Client.mdb"));
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.db));
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char *text = sqlite3_column_text(stmt, i);
            row.emplace_back(text ? reinterpret_cast<const char *>(text) : "<NULL>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

platform::TDateTime FixedNow()
{
    return platform::EncodeDateTime(2024, 5, 6, 10, 15, 0);
}

platform::TDateTime At(const std::string &text)
{
    return platform::StrToDateTime(text);
}

// Milliseconds are printed so that a fraction of a second, such as the 0.4 s in
// LibraryDoorlockTest's Write, shows up in comparisons.
std::string Stamp(platform::TDateTime value)
{
    return platform::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

} // namespace testing_support
