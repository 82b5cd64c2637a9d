/*
 * Google Test cases that drive TDoorlockRecordManager against the database a TDoorlockWorld
 * provides, and check the results through world.Rows queries and world.LogEntries. The cases cover
 * reading and updating a room's last check-in time, inserting rooms, writing issue-card records,
 * storing times to the millisecond, and how failures are logged. They also cover concurrent use
 * and the MAKECLIENTDB command-line tool. Google Test builds a new fixture for each test, so every
 * case starts with its own world, database and log.
 */
#include "db/ClientDatabase.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "tests/doorlock/DoorlockWorld.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace testing_support;
using doorlock::TDoorlockRecordManager;
using Rows = std::vector<std::vector<std::string>>;
using Entries = std::vector<std::string>;

namespace {

// The store member is a reference into world, and it is only valid while world lives. It depends
// on world being declared first, because members are constructed in declaration order.
class RecordManagerTest : public ::testing::Test {
  protected:
    TDoorlockWorld world;
    TDoorlockRecordManager &store = world.store;
};

// Three cases all read as 0: a room with no row, a stored empty string and a stored NULL. None of
// them writes a log line.
TEST_F(RecordManagerTest, ARoomWithoutATimeReadsAsZero)
{
    world.Exec("insert into T_Room(RoomNo, LastCheckInTime) values('000102', ''), ('000103', NULL)");
    EXPECT_EQ(store.GetLastCheckInTime("000101"), 0) << "no row";
    EXPECT_EQ(store.GetLastCheckInTime("000102"), 0) << "empty text";
    EXPECT_EQ(store.GetLastCheckInTime("000103"), 0) << "NULL";
    EXPECT_EQ(world.LogEntries(), Entries{});
}

// Updating a room that has no row falls back to inserting it, and only that insert writes the
// new-room line. The second update changes the existing row in place and adds no log line.
TEST_F(RecordManagerTest, UpdateOfAMissingRoomInsertsItAndLogsIt)
{
    store.UpdateLastCheckInTime("000101", At("2024-05-06 10:05:00"));
    EXPECT_EQ(world.Rows("select RoomNo, LastCheckInTime from T_Room"), (Rows{{"000101", "2024-05-06 10:05:00"}}));
    EXPECT_EQ(world.LogEntries(), Entries{"新建房间000101"});

    store.UpdateLastCheckInTime("000101", At("2024-05-07 08:00:00"));
    EXPECT_EQ(world.Rows("select RoomNo, LastCheckInTime from T_Room"), (Rows{{"000101", "2024-05-07 08:00:00"}}));
    EXPECT_EQ(world.LogEntries(), Entries{"新建房间000101"}) << "an update logs nothing";
    EXPECT_EQ(store.GetLastCheckInTime("000101"), At("2024-05-07 08:00:00"));
}

// InsertRoom does not check for an existing row, so two calls leave two rows and two new-room
// lines.
TEST_F(RecordManagerTest, InsertRoomAddsARowEvenWhenOneExists)
{
    store.InsertRoom("000101", At("2024-05-06 10:05:00"));
    store.InsertRoom("000101", At("2024-05-06 11:05:00"));
    EXPECT_EQ(world.Rows("select count(*) from T_Room where RoomNo='000101'"), (Rows{{"2"}}));
    EXPECT_EQ(world.LogEntries(), (Entries{"新建房间000101", "新建房间000101"}));
}

// When two rows share a room number, the read returns the one inserted first. The update rewrites
// both rows and leaves room 000102 alone.
TEST_F(RecordManagerTest, TwoRowsForOneRoomReadTheFirstAndUpdateBoth)
{
    world.Exec("insert into T_Room(RoomNo, LastCheckInTime) values('000101', '2024-05-01 12:00:00'), "
               "('000101', '2024-05-02 12:00:00'), ('000102', '2024-05-03 12:00:00')");
    EXPECT_EQ(store.GetLastCheckInTime("000101"), At("2024-05-01 12:00:00"));

    store.UpdateLastCheckInTime("000101", At("2024-05-06 10:05:00"));
    EXPECT_EQ(world.Rows("select RoomNo, LastCheckInTime from T_Room order by Id"),
              (Rows{{"000101", "2024-05-06 10:05:00"},
                    {"000101", "2024-05-06 10:05:00"},
                    {"000102", "2024-05-03 12:00:00"}}));
    EXPECT_EQ(world.LogEntries(), Entries{});
}

TEST_F(RecordManagerTest, PunctuationInRoomNumbersIsPlainText)
{
    // These room numbers contain quotes, an SQL fragment, LIKE wildcards, non-ASCII text and a
    // named-parameter marker. Each one must be stored and matched as literal text, giving seven
    // distinct rooms.
    const std::string rooms[] = {"O'Brien", "a\"b", "1'; delete from T_Room; --", "%", "_1", "楼A-101", ":RoomNo"};
    for (const std::string &room : rooms)
        store.UpdateLastCheckInTime(room, At("2024-05-06 10:05:00"));
    for (const std::string &room : rooms) {
        SCOPED_TRACE(room);
        EXPECT_EQ(store.GetLastCheckInTime(room), At("2024-05-06 10:05:00"));
    }
    // Only the row whose room is literally "%" changes. Matching it as a pattern would have
    // touched every row.
    store.UpdateLastCheckInTime("%", At("2024-05-07 10:05:00"));
    EXPECT_EQ(world.Rows("select count(*) from T_Room"), (Rows{{"7"}}));
    EXPECT_EQ(world.Rows("select count(*) from T_Room where LastCheckInTime='2024-05-07 10:05:00'"), (Rows{{"1"}}))
        << "'%' is no wildcard";
    // Id 1 is the first row inserted, so the quote in its room number survived the round trip.
    EXPECT_EQ(world.Rows("select RoomNo from T_Room where Id=1"), (Rows{{"O'Brien"}}));
    EXPECT_EQ(world.LogEntries().size(), 7u);
    EXPECT_EQ(world.LogEntries()[0], "新建房间O'Brien");
}

// CardNo stays text even when it looks like a number, such as "-5". CardType and IsCopy are stored
// as integers, with false written as 0 and true as 1. An empty RegisterId is kept as an empty
// string.
TEST_F(RecordManagerTest, IssueRecordKeepsEveryColumnWithNumbersAsIntegers)
{
    store.AddIssueCardRecord("R-1", "123456789012", "000101", 1, At("2024-05-06 10:05:00"), At("2024-05-06 13:50:00"),
                             At("2024-05-07 12:30:00"), false, "张三", At("2024-05-06 10:15:00"));
    store.AddIssueCardRecord("", "-5", "000102", 1, At("2024-05-06 10:05:00"), At("2024-05-06 13:50:00"),
                             At("2024-05-07 12:30:00"), true, "Test", At("2024-05-06 10:15:00"));
    EXPECT_EQ(world.Rows("select RegisterId, CardNo, RoomNo, CardType, LastCheckInTime, CheckInTime, CheckOutTime, "
                         "IsCopy, GuestName, OpratingTime from T_IssueCardRecord order by Id"),
              (Rows{{"R-1", "123456789012", "000101", "1", "2024-05-06 10:05:00", "2024-05-06 13:50:00",
                     "2024-05-07 12:30:00", "0", "张三", "2024-05-06 10:15:00"},
                    {"", "-5", "000102", "1", "2024-05-06 10:05:00", "2024-05-06 13:50:00", "2024-05-07 12:30:00", "1",
                     "Test", "2024-05-06 10:15:00"}}));
    EXPECT_EQ(world.Rows("select typeof(CardType), typeof(IsCopy), typeof(CardNo), typeof(CheckInTime) "
                         "from T_IssueCardRecord"),
              (Rows{{"integer", "integer", "text", "text"}, {"integer", "integer", "text", "text"}}));
    EXPECT_EQ(world.Rows("select count(*) from T_IssueCardRecord where IsCopy = 0 and CardType = 1"), (Rows{{"1"}}));
    EXPECT_EQ(world.LogEntries(), Entries{});
}

// Each case pairs a time value with the exact text the store should write and the text SQLite's
// strftime gives back for it.
struct TDateCase {
    const char *name;
    platform::TDateTime value;
    const char *stored;
    const char *sqliteReads; // what SQLite's own date functions make of it, to the millisecond
};

// Names the row in test listings.
void PrintTo(const TDateCase &row, std::ostream *os)
{
    *os << row.name;
}

// This suite reuses the record-manager fixture and runs once per TDateCase.
class DateStorageTest : public RecordManagerTest, public ::testing::WithParamInterface<TDateCase> {};

// Each case checks three things: the stored text, SQLite's own reading of it, and that the column
// type is text. It also checks that reading the time back matches the original to the millisecond
// and equals the parsed stored text exactly.
TEST_P(DateStorageTest, StoresToTheMillisecondAndReadsBackExactly)
{
    const TDateCase &c = GetParam();
    store.UpdateLastCheckInTime("000101", c.value);
    EXPECT_EQ(world.Rows("select LastCheckInTime, strftime('%Y-%m-%d %H:%M:%f', LastCheckInTime), "
                         "typeof(LastCheckInTime) from T_Room"),
              (Rows{{c.stored, c.sqliteReads, "text"}}));
    const platform::TDateTime readBack = store.GetLastCheckInTime("000101");
    EXPECT_EQ(Stamp(readBack), Stamp(c.value));
    EXPECT_EQ(readBack, At(c.stored)) << Stamp(readBack);
}

// TDateTime counts days here, so one second is 1/86400. kSecond / 1e4 is therefore a tenth of a
// millisecond.
const platform::TDateTime kSecond = 1.0 / 86400;

// A whole second is stored without a fraction, for example "13:50:00" rather than "13:50:00.000".
// The last case is 0.1 ms before 00:00:01 on a leap day. It rounds up to that second and is stored
// in the short form.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateStorageTest,
    ::testing::Values(TDateCase{"WholeSecondKeepsTheShortForm", platform::EncodeDateTime(2024, 5, 6, 13, 50, 0),
                                "2024-05-06 13:50:00", "2024-05-06 13:50:00.000"},
                      TDateCase{"Milliseconds", platform::EncodeDateTime(2026, 12, 16, 10, 11, 59, 600),
                                "2026-12-16 10:11:59.600", "2026-12-16 10:11:59.600"},
                      TDateCase{"OneMillisecond", platform::EncodeDateTime(2024, 5, 6, 13, 50, 0, 1),
                                "2024-05-06 13:50:00.001", "2024-05-06 13:50:00.001"},
                      TDateCase{"LastMillisecondOfTheYear", platform::EncodeDateTime(2024, 12, 31, 23, 59, 59, 999),
                                "2024-12-31 23:59:59.999", "2024-12-31 23:59:59.999"},
                      TDateCase{"MovedByMinutes",
                                platform::IncMinutes(platform::EncodeDateTime(2024, 5, 6, 10, 15, 0, 250), -10),
                                "2024-05-06 10:05:00.250", "2024-05-06 10:05:00.250"},
                      TDateCase{"JustBelowASecondIsThatSecond",
                                platform::EncodeDateTime(2024, 2, 29, 0, 0, 1) - kSecond / 1e4, "2024-02-29 00:00:01",
                                "2024-02-29 00:00:01.000"}),
    [](const ::testing::TestParamInfo<TDateCase> &row) { return std::string(row.param.name); });

// The store must also read three other forms: text written by SQLite's datetime(), a 'T' separator
// without seconds, and a date alone, which reads as midnight.
TEST_F(RecordManagerTest, TimesWrittenBySqliteItselfReadBack)
{
    world.Exec("insert into T_Room(RoomNo, LastCheckInTime) values('000101', datetime('2024-05-06 13:50:07')), "
               "('000102', '2024-05-06T13:50'), ('000103', '2024-05-06')");
    EXPECT_EQ(store.GetLastCheckInTime("000101"), At("2024-05-06 13:50:07"));
    EXPECT_EQ(store.GetLastCheckInTime("000102"), At("2024-05-06 13:50:00"));
    EXPECT_EQ(store.GetLastCheckInTime("000103"), At("2024-05-06"));
}

// Text that cannot be parsed reads as 0, and the log line quotes the offending value.
TEST_F(RecordManagerTest, ATimeThatDoesNotReadIsLoggedAndReadsAsZero)
{
    world.Exec("insert into T_Room(RoomNo, LastCheckInTime) values('000101', 'yesterday')");
    EXPECT_EQ(store.GetLastCheckInTime("000101"), 0);
    EXPECT_EQ(world.LogEntries(), Entries{"'yesterday' is not a valid date and time"});
}

// Open throws, and does not log, when the file is missing. After that, each of the four operations
// logs the same message once. GetLastCheckInTime returns 0, and the failed update does not go on
// to try an insert.
TEST_F(RecordManagerTest, AMissingDatabaseFailsEveryOperationWithItsOwnLogEntry)
{
    TDoorlockRecordManager missing(world.log);
    missing.DatabaseFileName = world.dir.File("Missing.mdb");
    // The inner handler checks the message and then rethrows, so EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
            try {
                missing.Open();
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "unable to open database file");
                throw;
            }
        },
        std::runtime_error);

    EXPECT_EQ(missing.GetLastCheckInTime("000101"), 0);
    missing.UpdateLastCheckInTime("000101", At("2024-05-06 10:05:00"));
    missing.InsertRoom("000101", At("2024-05-06 10:05:00"));
    missing.AddIssueCardRecord("R", "1", "000101", 1, 1, 1, 1, false, "G", 1);
    EXPECT_EQ(world.LogEntries(), Entries(4, "unable to open database file"))
        << "the update tries no insert and no room is announced";
    EXPECT_FALSE(FileExists(missing.DatabaseFileName)) << "the store never creates the file";

    // Once the file is there, the next operation opens it afresh.
    doorlock::CreateClientDatabase(missing.DatabaseFileName);
    missing.InsertRoom("000101", At("2024-05-06 10:05:00"));
    EXPECT_EQ(missing.GetLastCheckInTime("000101"), At("2024-05-06 10:05:00"));
    EXPECT_EQ(world.LogEntries().back(), "新建房间000101");
}

// 4096 bytes of 'x' form a file SQLite rejects. Open throws without logging, and the later read
// logs the error once and returns 0.
TEST_F(RecordManagerTest, SetUpFailsOnAFileThatIsNoDatabase)
{
    WriteFile(world.dir.File("Damaged.mdb"), std::string(4096, 'x'));
    TDoorlockRecordManager damaged(world.log);
    damaged.DatabaseFileName = world.dir.File("Damaged.mdb");
    try {
        damaged.Open();
        FAIL() << "Open succeeded";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "file is not a database");
    }
    EXPECT_EQ(damaged.GetLastCheckInTime("000101"), 0);
    EXPECT_EQ(world.LogEntries(), Entries{"file is not a database"});
}

// Here the table lacks the GuestName column. The insert fails with SQLite's message in the log and
// leaves the table empty.
TEST_F(RecordManagerTest, AnIssueTableLackingAColumnStoresNothing)
{
    world.Exec("drop table T_IssueCardRecord; create table T_IssueCardRecord(RegisterId TEXT, CardNo TEXT, "
               "RoomNo TEXT, CardType INTEGER, LastCheckInTime TEXT, CheckInTime TEXT, CheckOutTime TEXT, "
               "IsCopy INTEGER, OpratingTime TEXT)");
    store.AddIssueCardRecord("R", "1", "000101", 1, 1, 1, 1, false, "G", 1);
    EXPECT_EQ(world.LogEntries(), Entries{"table T_IssueCardRecord has no column named GuestName"});
    EXPECT_EQ(world.Rows("select count(*) from T_IssueCardRecord"), (Rows{{"0"}}));
}

// Here T_Room lacks the LastCheckInTime column. The update fails and is logged, and no insert is
// tried afterwards, so the table stays empty.
TEST_F(RecordManagerTest, AFailedUpdateTriesNoInsert)
{
    world.Exec("drop table T_Room; create table T_Room(RoomNo TEXT)");
    store.UpdateLastCheckInTime("000101", At("2024-05-06 10:05:00"));
    EXPECT_EQ(world.LogEntries(), Entries{"no such column: LastCheckInTime"});
    EXPECT_EQ(world.Rows("select count(*) from T_Room"), (Rows{{"0"}}));
}

// With T_Room dropped, both the update and the direct insert log the error, and neither writes the
// new-room line.
TEST_F(RecordManagerTest, AFailedInsertIsLoggedWithoutTheNewRoomLine)
{
    world.Exec("drop table T_Room");
    store.UpdateLastCheckInTime("000101", At("2024-05-06 10:05:00"));
    store.InsertRoom("000101", At("2024-05-06 10:05:00"));
    EXPECT_EQ(world.LogEntries(), Entries(2, "no such table: T_Room"));
}

// Four threads share one store, and each uses its own room for ten rounds. That gives 4 × 10 = 40
// issue records and four rooms. Only the first update for each room inserts, so exactly four
// new-room lines appear.
TEST_F(RecordManagerTest, OperationsFromManyThreadsAllLand)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string room = "R" + std::to_string(t);
                store.AddIssueCardRecord("", std::to_string(i), room, 1, 1, 1, 1, false, "G", 1);
                store.UpdateLastCheckInTime(room, At("2024-05-06 10:05:00"));
                store.GetLastCheckInTime(room);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(world.Rows("select count(*) from T_IssueCardRecord"), (Rows{{"40"}}));
    EXPECT_EQ(world.Rows("select count(*) from T_Room"), (Rows{{"4"}}));
    EXPECT_EQ(world.LogEntries().size(), 4u) << "only the four new rooms";
}

TEST(MakeClientDbTest, MakesAFreshStoreAndNeverOverwrites)
{
    TTempDir dir;
    const std::string file = dir.File("Client.mdb");
    // MAKECLIENTDB names the tool. The path is single-quoted for the shell, and all output is
    // discarded.
    const std::string command = std::string(MAKECLIENTDB) + " '" + file + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The manager needs a log to write to, so this test creates its own log file in the temporary
    // directory.
    host::TLogFile log(dir.File("20240506.LOG"));
    TDoorlockRecordManager store(log);
    store.DatabaseFileName = file;
    // The file the tool creates must open and accept rooms and issue records straight away.
    ASSERT_NO_THROW(store.Open());
    store.InsertRoom("000101", At("2024-05-06 10:05:00"));
    store.AddIssueCardRecord("R", "1", "000101", 1, 1, 1, 1, false, "G", 1);
    EXPECT_EQ(store.GetLastCheckInTime("000101"), At("2024-05-06 10:05:00"));

    const std::string before = ReadFile(file);
    // A second run on an existing file must fail and leave its bytes unchanged.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(file), before);
}

} // namespace
