/*
 * Drives TDoorlockMessageHandler directly with a fake connection and with the fake device and
 * store of TDoorlockWorld. Each test checks the card fields written, the T_Room and
 * T_IssueCardRecord rows, the reply bytes and the log entries. Table-driven suites cover the
 * start-time rule, the copy flag, replies, and requests that cannot be read. The last tests run
 * requests on several threads and against a held device monitor. Unless a test sets its own clock,
 * the expected times show that a fresh world's clock reads 2024-05-06 10:15:00.
 */
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "tests/common/FakeConnection.h"
#include "tests/common/HeldMonitor.h"
#include "tests/doorlock/DoorlockWorld.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace testing_support;
using Rows = std::vector<std::vector<std::string>>;
using Entries = std::vector<std::string>;

namespace {

// An IssueCard request; the children's names play no part, only their positions.
struct TIssue {
    // Together the defaults form a valid issue for room 000101 (building 00, floor 01, room 01),
    // from 14:00 to 12:00 the next day.
    std::string type = "IssueCard";
    std::string registerId = "R-1";
    std::string building = "00";
    std::string floor = "01";
    std::string room = "01";
    std::string guest = "张三";
    std::string inDate = "2024-05-06";
    std::string inTime = "14:00:00";
    std::string outDate = "2024-05-07";
    std::string outTime = "12:00:00";
    // Kept as text so that the copy-flag suite can feed raw strings to the parser.
    std::string copy = "0";

    std::string Xml() const
    {
        // The first child, Id, carries 9, yet every expected reply has an empty RequestID, so its
        // value is not echoed back.
        return "<Request type=\"" + type + "\"><Id>9</Id><RegisterId>" + registerId + "</RegisterId><Building>" +
               building + "</Building><Floor>" + floor + "</Floor><Room>" + room + "</Room><Guest>" + guest +
               "</Guest><InDate>" + inDate + "</InDate><InTime>" + inTime + "</InTime><OutDate>" + outDate +
               "</OutDate><OutTime>" + outTime + "</OutTime><IsCopy>" + copy + "</IsCopy></Request>";
    }
};

std::string Reply(const std::string &code, const std::string &message, const std::string &cardNo)
{
    // Replies from the handler end with one NUL byte, so the expected text adds one.
    return "<DoorResponse><RequestID></RequestID><ResultCode>" + code + "</ResultCode><ResultMessage>" + message +
           "</ResultMessage><CardNo>" + cardNo + "</CardNo></DoorResponse>" + std::string(1, '\0');
}

class DoorlockHandlerTest : public ::testing::Test {
  protected:
    // Serves one request as the listener would.
    void Serve(const std::string &request) { world.Handler().HandleRequest(connection, request); }

    Rows IssueRecords() const
    {
        // Ordered by Id, so the rows come back in the order the records were added.
        return world.Rows("select RegisterId, CardNo, RoomNo, CardType, LastCheckInTime, CheckInTime, CheckOutTime, "
                          "IsCopy, GuestName, OpratingTime from T_IssueCardRecord order by Id");
    }
    Rows RoomRows() const { return world.Rows("select RoomNo, LastCheckInTime from T_Room order by Id"); }

    TDoorlockWorld world;
    TFakeConnection connection;
};

// ---- The start-time rule ----

struct TStartCase {
    const char *name;
    bool useNative;
    // delay moves the start back and delay2 moves the end forward, both in minutes. With delay 10,
    // 14:00 becomes 13:50; with delay2 30, 12:00 becomes 12:30.
    int delay, delay2;
    const char *copy;
    const char *roomBefore; // the room's stored time, nullptr for no row
    const char *inDate;
    // The value that the fake device's write returns.
    bool writeOk;
    const char *start; // what the device gets and the issue record keeps as LastCheckInTime
    // The CheckInTime the record keeps. It is the request's check-in moved back by delay, even
    // when start comes from now.
    const char *checkIn;
    // The end the device gets: the request's check-out moved forward by delay2.
    const char *end;
    const char *roomAfter; // nullptr for no row
    // Entries the store adds between the operation entry and the outcome entry, such as the
    // new-room entry.
    Entries storeLines;
};

// Names the row in test listings.
void PrintTo(const TStartCase &row, std::ostream *os)
{
    *os << row.name;
}

class StartTimeRuleTest : public DoorlockHandlerTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(StartTimeRuleTest, DeviceRoomAndIssueRecordGetTheRightTimes)
{
    const TStartCase &c = GetParam();
    world.option.UseNativeDoorlockDb = c.useNative;
    world.option.SaveDoorlockRecord = true;
    world.option.DelayMinutes = c.delay;
    world.option.DelayMinutes2 = c.delay2;
    world.device.writeResult = c.writeOk;
    world.device.writeCardNo = 4711;
    // 000101 is the room number that the default request's building, floor and room join into.
    if (c.roomBefore)
        world.Exec(std::string("insert into T_Room(RoomNo, LastCheckInTime) values('000101', '") + c.roomBefore + "')");
    TIssue issue;
    issue.copy = c.copy;
    issue.inDate = c.inDate;

    Serve(issue.Xml());

    // Every case makes exactly one card write, whether that write succeeds or fails.
    const auto writes = world.device.Writes();
    ASSERT_EQ(writes.size(), 1u);
    // Stamp formats to the millisecond, so whole-second expectations gain .000.
    EXPECT_EQ(Stamp(writes[0].StartTime), std::string(c.start) + ".000");
    EXPECT_EQ(writes[0].StartTime2, writes[0].StartTime);
    EXPECT_EQ(Stamp(writes[0].EndTime), std::string(c.end) + ".000");
    EXPECT_EQ(writes[0].EndTime2, writes[0].EndTime);
    // With the native database on, a copy for a room that already has a time reuses the stored
    // value exactly. Comparing the raw value rather than a formatted one checks that nothing is
    // rounded.
    if (c.roomBefore && std::string(c.copy) == "1" && c.useNative) {
        EXPECT_EQ(writes[0].StartTime, At(c.roomBefore)) << "a copy takes the room's time unchanged";
    }

    // The room row changes only with the native database on. A new card replaces the room's time
    // only when its write succeeds. A copy for a room with no row adds one even when the write
    // fails.
    EXPECT_EQ(RoomRows(), (c.roomAfter ? Rows{{"000101", c.roomAfter}} : Rows{}));
    // The record is kept even for a failed write and holds the device's number, 4711. Its last
    // column is the fixed now.
    EXPECT_EQ(IssueRecords(),
              (Rows{{"R-1", "4711", "000101", "1", c.start, c.checkIn, c.end, c.copy, "张三", "2024-05-06 10:15:00"}}));
    // The expected log is built in order. The received entry comes first, with the request on its
    // next line, then the operation entry, then any store entries. Next comes the outcome, which
    // names the request's room field 01 rather than 000101, and the end entry closes the log.
    Entries expectedLog{"收到消息: \r\n" + issue.Xml(), "执行操作->"};
    expectedLog.insert(expectedLog.end(), c.storeLines.begin(), c.storeLines.end());
    expectedLog.push_back(c.writeOk ? "房间(01)发卡成功" : "房间(01)发卡失败");
    expectedLog.push_back("完成一次操作");
    EXPECT_EQ(world.LogEntries(), expectedLog);
}

// Now is 2024-05-06 10:15:00; the request asks for 14:00:00 to 12:00:00 the next day.
INSTANTIATE_TEST_SUITE_P(Cases, StartTimeRuleTest,
                         ::testing::Values(TStartCase{"OffUsesTheRequestMovedByTheDelays",
                                                      false,
                                                      10,
                                                      30,
                                                      "0",
                                                      nullptr,
                                                      "2024-05-06",
                                                      true,
                                                      "2024-05-06 13:50:00",
                                                      "2024-05-06 13:50:00",
                                                      "2024-05-07 12:30:00",
                                                      nullptr,
                                                      {}},
                                           TStartCase{"OffLeavesTheRoomAloneAlsoForACopy",
                                                      false,
                                                      10,
                                                      30,
                                                      "1",
                                                      "2024-05-01 12:00:00",
                                                      "2024-05-06",
                                                      true,
                                                      "2024-05-06 13:50:00",
                                                      "2024-05-06 13:50:00",
                                                      "2024-05-07 12:30:00",
                                                      "2024-05-01 12:00:00",
                                                      {}},
                                           TStartCase{"OnNewCardStartsNowAndBecomesTheRoomTime",
                                                      true,
                                                      10,
                                                      0,
                                                      "0",
                                                      nullptr,
                                                      "2024-05-05",
                                                      true,
                                                      "2024-05-06 10:05:00",
                                                      "2024-05-05 13:50:00",
                                                      "2024-05-07 12:00:00",
                                                      "2024-05-06 10:05:00",
                                                      {"新建房间000101"}},
                                           TStartCase{"OnNewCardReplacesTheRoomTime",
                                                      true,
                                                      10,
                                                      0,
                                                      "0",
                                                      "2024-05-01 12:00:00",
                                                      "2024-05-06",
                                                      true,
                                                      "2024-05-06 10:05:00",
                                                      "2024-05-06 13:50:00",
                                                      "2024-05-07 12:00:00",
                                                      "2024-05-06 10:05:00",
                                                      {}},
                                           TStartCase{"OnFailedNewCardKeepsTheRoomTime",
                                                      true,
                                                      10,
                                                      0,
                                                      "0",
                                                      "2024-05-01 12:00:00",
                                                      "2024-05-06",
                                                      false,
                                                      "2024-05-06 10:05:00",
                                                      "2024-05-06 13:50:00",
                                                      "2024-05-07 12:00:00",
                                                      "2024-05-01 12:00:00",
                                                      {}},
                                           TStartCase{"OnCopyTakesTheRoomTimeWithoutDelay",
                                                      true,
                                                      10,
                                                      0,
                                                      "1",
                                                      "2024-05-01 12:00:00",
                                                      "2024-05-06",
                                                      true,
                                                      "2024-05-01 12:00:00",
                                                      "2024-05-06 13:50:00",
                                                      "2024-05-07 12:00:00",
                                                      "2024-05-01 12:00:00",
                                                      {}},
                                           TStartCase{"OnCopyOfARoomWithoutTimeStoresNowFirst",
                                                      true,
                                                      10,
                                                      0,
                                                      "1",
                                                      nullptr,
                                                      "2024-05-06",
                                                      false,
                                                      "2024-05-06 10:05:00",
                                                      "2024-05-06 13:50:00",
                                                      "2024-05-07 12:00:00",
                                                      "2024-05-06 10:05:00",
                                                      {"新建房间000101"}},
                                           TStartCase{"NegativeDelaysMoveTheOtherWay",
                                                      false,
                                                      -5,
                                                      -60,
                                                      "0",
                                                      nullptr,
                                                      "2024-05-06",
                                                      true,
                                                      "2024-05-06 14:05:00",
                                                      "2024-05-06 14:05:00",
                                                      "2024-05-07 11:00:00",
                                                      nullptr,
                                                      {}}),
                         [](const ::testing::TestParamInfo<TStartCase> &row) { return std::string(row.param.name); });

TEST_F(DoorlockHandlerTest, ACopyOfARoomWithAnEmptyTimeStartsNowAndAddsARow)
{
    world.option.UseNativeDoorlockDb = true;
    // An existing row whose time is empty, which the handler treats as a room without a time.
    world.Exec("insert into T_Room(RoomNo, LastCheckInTime) values('000101', '')");
    TIssue issue;
    issue.copy = "1";
    // Delays are left at their defaults here, and the expected start equals now, so no delay moved
    // it.
    Serve(issue.Xml());
    ASSERT_EQ(world.device.Writes().size(), 1u);
    EXPECT_EQ(Stamp(world.device.Writes()[0].StartTime), "2024-05-06 10:15:00.000");
    // The empty row is left as it was, and a second row holding now is added instead of the first
    // being updated.
    EXPECT_EQ(RoomRows(), (Rows{{"000101", ""}, {"000101", "2024-05-06 10:15:00"}}));
}

// The room keeps the new card's start to the millisecond, so its copy starts exactly there too.
TEST_F(DoorlockHandlerTest, ACopyCardStartsWhereTheNewCardStarted)
{
    world.option.UseNativeDoorlockDb = true;
    world.option.SaveDoorlockRecord = true;
    world.option.DelayMinutes = 10;
    // A clock with milliseconds. 10:11:59.600 minus the 10-minute delay gives 10:01:59.600, and
    // the room must keep that value whole.
    platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 16, 10, 11, 59, 600); });
    TIssue copy;
    copy.copy = "1";
    Serve(TIssue{}.Xml());
    // The new card is served first, so the copy finds the room time that the new card stored.
    Serve(copy.Xml());

    const auto writes = world.device.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(Stamp(writes[0].StartTime), "2026-12-16 10:01:59.600");
    // The copy reuses the stored room time with its milliseconds, and no delay is applied a second
    // time.
    EXPECT_EQ(Stamp(writes[1].StartTime), Stamp(writes[0].StartTime));
    EXPECT_EQ(RoomRows(), (Rows{{"000101", "2026-12-16 10:01:59.600"}}));
    // Both records keep the same start, and each keeps the clock's now as its operating time.
    EXPECT_EQ(world.Rows("select IsCopy, LastCheckInTime, OpratingTime from T_IssueCardRecord order by Id"),
              (Rows{{"0", "2026-12-16 10:01:59.600", "2026-12-16 10:11:59.600"},
                    {"1", "2026-12-16 10:01:59.600", "2026-12-16 10:11:59.600"}}));
}

// The smallest DelayMinutes the settings can hold moves the start back by minus itself, that is
// forward by 2^31 minutes, on the request's time and on Now alike.
TEST_F(DoorlockHandlerTest, TheSmallestDelayMovesTheStartForward)
{
    // INT32_MIN cannot be negated in 32 bits. The expected values require the handler to treat
    // minus this value as +2^31 minutes.
    const std::int32_t smallest = std::numeric_limits<std::int32_t>::min();
    world.option.DelayMinutes = smallest;
    world.option.DelayMinutes2 = smallest;
    // The first issue runs with the native database off, so the request's check-in is what gets
    // moved.
    Serve(TIssue{}.Xml());
    world.option.UseNativeDoorlockDb = true;
    // The second runs with it on, so the new card starts from now, which is moved by the same
    // amount.
    Serve(TIssue{}.Xml());

    const auto writes = world.device.Writes();
    ASSERT_EQ(writes.size(), 2u);
    // Times are counted in days, so minutes convert through 1440. The start, 14:00, moves forward
    // by 2147483648 minutes, and the end, 12:00 the next day, moves back by the same amount. The
    // comparison is exact.
    EXPECT_EQ(writes[0].StartTime, (At("2024-05-06 14:00:00") * 1440 + 2147483648.0) / 1440);
    EXPECT_EQ(writes[0].EndTime, (At("2024-05-07 12:00:00") * 1440 - 2147483648.0) / 1440);
    // Now is moved in exactly the way the request's time was.
    EXPECT_EQ(writes[1].StartTime, (FixedNow() * 1440 + 2147483648.0) / 1440);
}

TEST_F(DoorlockHandlerTest, WithoutSaveDoorlockRecordNoIssueRecordIsAdded)
{
    world.option.UseNativeDoorlockDb = true;
    // With no SaveDoorlockRecord set, only the room step depends on the native database.
    Serve(TIssue{}.Xml());
    EXPECT_EQ(IssueRecords(), Rows{});
    // The room still gets now, 10:15:00, because the default delays leave it unmoved.
    EXPECT_EQ(RoomRows(), (Rows{{"000101", "2024-05-06 10:15:00"}}));
}

TEST_F(DoorlockHandlerTest, TheDeviceGetsTheRequestFieldsByPosition)
{
    TIssue issue;
    // Entity references in element text are decoded before the device receives the text.
    issue.registerId = "REG&lt;7&gt;";
    issue.building = "B";
    issue.floor = "12";
    issue.room = "0305";
    // A numeric character reference and an apostrophe come through as the plain characters.
    issue.guest = "&#x5F20;三 O'Neil";
    Serve(issue.Xml());
    const auto writes = world.device.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].RegisterId, "REG<7>");
    EXPECT_EQ(writes[0].BuildingCode, "B");
    EXPECT_EQ(writes[0].FloorCode, "12");
    EXPECT_EQ(writes[0].RoomNo, "0305");
    EXPECT_EQ(writes[0].GuestName, "张三 O'Neil");
    // A new card is written with 0 as its input card number.
    EXPECT_EQ(writes[0].CardNoIn, 0);
    // The outcome is the third entry in the log, and it names the room field as it was sent, 0305.
    EXPECT_EQ(world.LogEntries()[2], "房间(0305)发卡成功");
}

// ---- The copy flag ----

struct TCopyCase {
    const char *name;
    const char *text;
    bool isCopy;
};

void PrintTo(const TCopyCase &row, std::ostream *os)
{
    *os << row.name;
}

class CopyFlagTest : public DoorlockHandlerTest, public ::testing::WithParamInterface<TCopyCase> {};

TEST_P(CopyFlagTest, ReadsNumbersAndTrueFalse)
{
    world.option.SaveDoorlockRecord = true;
    TIssue issue;
    issue.copy = GetParam().text;
    Serve(issue.Xml());
    ASSERT_EQ(world.device.Writes().size(), 1u);
    // The flag the device gets and the 0/1 stored in the record must agree for every text.
    EXPECT_EQ(world.device.Writes()[0].IsCopy, GetParam().isCopy);
    EXPECT_EQ(world.Rows("select IsCopy from T_IssueCardRecord"), (Rows{{GetParam().isCopy ? "1" : "0"}}));
}

// As these cases show, a text is a copy when it reads as a non-zero number, including a fraction,
// an exponent or surrounding blanks. true and false are read in any case. Hex, yes, an empty text,
// a lone point and a text with trailing characters are not a copy.
INSTANTIATE_TEST_SUITE_P(Flags, CopyFlagTest,
                         ::testing::Values(TCopyCase{"One", "1", true}, TCopyCase{"MinusTwo", "-2", true},
                                           TCopyCase{"Half", "0.5", true}, TCopyCase{"Exponent", "1e3", true},
                                           TCopyCase{"SmallFraction", "-.001", true},
                                           TCopyCase{"ZeroWithExponent", "0e5", false},
                                           TCopyCase{"Blanks", " 2 ", true}, TCopyCase{"PointOnly", ".", false},
                                           TCopyCase{"Zero", "0", false}, TCopyCase{"ZeroPointZero", "0.0", false},
                                           TCopyCase{"UpperTrue", "TRUE", true}, TCopyCase{"LowerTrue", "true", true},
                                           TCopyCase{"MixedFalse", "fAlSe", false}, TCopyCase{"Yes", "yes", false},
                                           TCopyCase{"Empty", "", false}, TCopyCase{"Hex", "0x1", false},
                                           TCopyCase{"TrueWithText", "true!", false}),
                         [](const ::testing::TestParamInfo<TCopyCase> &row) { return std::string(row.param.name); });

// ---- Replies and the log ----

struct TReplyCase {
    const char *name;
    std::string request;
    bool deviceOk;
    // 64 bits, so that card numbers beyond 32 bits, such as 123456789012, pass through whole.
    std::int64_t deviceCardNo;
    std::string reply;
    std::string outcomeLine;
};

void PrintTo(const TReplyCase &row, std::ostream *os)
{
    *os << row.name;
}

class ReplyTest : public DoorlockHandlerTest, public ::testing::WithParamInterface<TReplyCase> {};

TEST_P(ReplyTest, ReplyAndLogAreExact)
{
    const TReplyCase &c = GetParam();
    // One setting drives all three operations, so each case sets only the outcome of the operation
    // it exercises.
    world.device.writeResult = world.device.readResult = world.device.eraseResult = c.deviceOk;
    world.device.writeCardNo = world.device.readCardNo = c.deviceCardNo;
    Serve(c.request);
    // The reply must arrive as exactly one write, holding the whole reply.
    EXPECT_EQ(connection.writes, std::vector<std::string>{c.reply});
    EXPECT_EQ(world.LogEntries(), (Entries{"收到消息: \r\n" + c.request, "执行操作->", c.outcomeLine, "完成一次操作"}));
}

// A failed issue still reports the device's number, while a failed read always replies with 0.
// Both erase messages end in a space in the reply but not in the log. The type is trimmed of
// blanks, tabs and line breaks, and the root name and the XML declaration are ignored.
// -9007199254740993 is larger in magnitude than 2^53, which a double cannot hold exactly, so the
// number must be carried as an integer.
INSTANTIATE_TEST_SUITE_P(Operations, ReplyTest,
                         ::testing::Values(TReplyCase{"IssueOk", TIssue{}.Xml(), true, 123456789012,
                                                      Reply("200", "发卡成功", "123456789012"), "房间(01)发卡成功"},
                                           TReplyCase{"IssueFailedReportsTheDevicesNumber", TIssue{}.Xml(), false, -5,
                                                      Reply("500", "发卡失败", "-5"), "房间(01)发卡失败"},
                                           TReplyCase{"IssueFailedWithoutNumber", TIssue{}.Xml(), false, 0,
                                                      Reply("500", "发卡失败", "0"), "房间(01)发卡失败"},
                                           TReplyCase{"ReadOk", "<R type=\"ReadCard\"/>", true, -9007199254740993,
                                                      Reply("200", "读卡成功", "-9007199254740993"),
                                                      "读卡成功，卡号为：-9007199254740993"},
                                           TReplyCase{"ReadFailedRepliesZero", "<R type=\"ReadCard\"/>", false, 99,
                                                      Reply("500", "读卡失败", "0"), "读卡失败"},
                                           TReplyCase{"EraseOk", "<R type=\"EraseCard\"><x>1</x></R>", true, 0,
                                                      Reply("200", "注销卡成功 ", "0"), "注销卡成功"},
                                           TReplyCase{"EraseFailed", "<R type=\"EraseCard\"/>", false, 0,
                                                      Reply("500", "注销卡失败 ", "0"), "注销卡失败"},
                                           TReplyCase{"TypeIsTrimmed", "<R type=\" \tReadCard\r\n \"/>", true, 7,
                                                      Reply("200", "读卡成功", "7"), "读卡成功，卡号为：7"},
                                           TReplyCase{"DeclarationAndRootNameDoNotMatter",
                                                      "<?xml version=\"1.0\"?><anything type=\"EraseCard\"/>", true, 0,
                                                      Reply("200", "注销卡成功 ", "0"), "注销卡成功"}),
                         [](const ::testing::TestParamInfo<TReplyCase> &row) { return std::string(row.param.name); });

TEST_F(DoorlockHandlerTest, TheLogFileHoldsTheServedRequestLineByLine)
{
    world.option.UseNativeDoorlockDb = true;
    world.device.writeCardNo = 88;
    // A CRLF inside the request shows that the log keeps the request text verbatim after the
    // received entry.
    const std::string request = "<Request type=\"IssueCard\">\r\n<a/><b>R</b><c>00</c><d>01</d><e>01</e><f>G</f>"
                                "<g>2024-05-06</g><h>14:00:00</h><i>2024-05-07</i><j>12:00:00</j><k>0</k></Request>";
    Serve(request);
    // Each entry starts with a 'yyyy-mm-dd hh:nn:ss ' stamp and ends with CRLF, while continuation
    // lines of the request carry no stamp. The new-room entry appears because the room had no row
    // yet.
    EXPECT_EQ(world.LogText(), "2024-05-06 10:15:00 收到消息: \r\n"
                               "<Request type=\"IssueCard\">\r\n"
                               "<a/><b>R</b><c>00</c><d>01</d><e>01</e><f>G</f><g>2024-05-06</g><h>14:00:00</h>"
                               "<i>2024-05-07</i><j>12:00:00</j><k>0</k></Request>\r\n"
                               "2024-05-06 10:15:00 执行操作->\r\n"
                               "2024-05-06 10:15:00 新建房间000101\r\n"
                               "2024-05-06 10:15:00 房间(01)发卡成功\r\n"
                               "2024-05-06 10:15:00 完成一次操作\r\n");
    EXPECT_EQ(connection.writes, std::vector<std::string>{Reply("200", "发卡成功", "88")});
}

TEST(DoorlockHandlerTypeTest, AnUnknownTypeGetsNoReply)
{
    // The type must match exactly, so a lower-case type, an empty type, a missing type and a type
    // with an inner space are all ignored.
    for (const char *text : {"<R type=\"issuecard\"/>", "<R type=\"\"/>", "<R/>", "<R type=\"Issue Card\"/>"}) {
        const std::string request = text;
        SCOPED_TRACE(request);
        // A fresh world and connection for each text, so that no log entries or device calls carry
        // over between cases.
        TDoorlockWorld fresh;
        TFakeConnection quiet;
        fresh.Handler().HandleRequest(quiet, request);
        EXPECT_TRUE(quiet.writes.empty());
        // Only the received, operation and end entries appear, with no outcome entry and no device
        // call.
        EXPECT_EQ(fresh.LogEntries(), (Entries{"收到消息: \r\n" + request, "执行操作->", "完成一次操作"}));
        EXPECT_TRUE(fresh.device.Calls().empty());
    }
}

TEST_F(DoorlockHandlerTest, AReplyThatCannotBeWrittenIsIgnored)
{
    // Every write to the fake connection fails, so the reply cannot be delivered.
    connection.failWrites = true;
    EXPECT_NO_THROW(Serve("<R type=\"EraseCard\"/>"));
    // The failed write is swallowed, and the request still logs its end entry.
    EXPECT_EQ(world.LogEntries().back(), "完成一次操作");
}

// ---- No device, a failing device ----

TEST_F(DoorlockHandlerTest, WithoutADeviceEveryOperationFailsButTheStoreStepsRun)
{
    // A default-built monitor, which gives this test its case of a handler with no device.
    host::TDeviceMonitor<doorlock::TBaseDoorlock> noDevice;
    world.option.UseNativeDoorlockDb = true;
    world.option.SaveDoorlockRecord = true;
    TIssue copy;
    copy.copy = "1";
    for (const std::string &request :
         {copy.Xml(), std::string("<R type=\"ReadCard\"/>"), std::string("<R type=\"EraseCard\"/>")}) {
        // A new handler for each request, sharing the log, options and store but using the monitor
        // that holds no device.
        doorlock::TDoorlockMessageHandler handler(world.log, world.option, &world.store, noDevice);
        handler.HandleRequest(connection, request);
    }
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("500", "发卡失败", "0"), Reply("500", "读卡失败", "0"),
                                                           Reply("500", "注销卡失败 ", "0")}));
    // With no device at all, the copy still created the room row holding now.
    EXPECT_EQ(RoomRows(), (Rows{{"000101", "2024-05-06 10:15:00"}}));
    // The record is saved with card number 0 and a start of now. Its check-in and check-out are
    // the request's own values, because the default delays leave them unmoved.
    EXPECT_EQ(IssueRecords(), (Rows{{"R-1", "0", "000101", "1", "2024-05-06 10:15:00", "2024-05-06 14:00:00",
                                     "2024-05-07 12:00:00", "1", "张三", "2024-05-06 10:15:00"}}));
}

TEST_F(DoorlockHandlerTest, ADeviceThatThrowsEndsTheRequestWithoutReplyOrRecord)
{
    world.option.UseNativeDoorlockDb = true;
    world.option.SaveDoorlockRecord = true;
    world.device.throwOnCall = true;
    for (const std::string &request :
         {TIssue{}.Xml(), std::string("<R type=\"ReadCard\"/>"), std::string("<R type=\"EraseCard\"/>")}) {
        SCOPED_TRACE(request);
        const std::size_t logBefore = world.LogEntries().size();
        // The exception propagates out of HandleRequest, which is what the loopback test sees as a
        // connection closed without a reply.
        EXPECT_THROW(Serve(request), std::runtime_error);
        const Entries log = world.LogEntries();
        // Only the entries this request added are compared. They are the received and operation
        // entries, with no outcome entry and no end entry.
        EXPECT_EQ(Entries(log.begin() + static_cast<long>(logBefore), log.end()),
                  (Entries{"收到消息: \r\n" + request, "执行操作->"}));
    }
    EXPECT_TRUE(connection.writes.empty());
    // No room row and no record remain, even though the native database and record saving are both
    // on.
    EXPECT_EQ(RoomRows(), Rows{});
    EXPECT_EQ(IssueRecords(), Rows{});
    // The lock is given back: another caller gets in (a lock left held would hang here).
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    // device != nullptr also shows that the world's device is still in the monitor
                    // after the throws.
                    return world.monitor.Use([](doorlock::TBaseDoorlock *device) { return device != nullptr; });
                }).get());
}

// ---- Requests that do not read ----

struct TAbandonCase {
    const char *name;
    std::string request;
};

void PrintTo(const TAbandonCase &row, std::ostream *os)
{
    *os << row.name;
}

class AbandonedRequestTest : public DoorlockHandlerTest, public ::testing::WithParamInterface<TAbandonCase> {};

TEST_P(AbandonedRequestTest, ChangesNothingAndLeavesOnlyTheReceivedLine)
{
    world.option.UseNativeDoorlockDb = true;
    world.option.SaveDoorlockRecord = true;
    const std::string &request = GetParam().request;
    // Any exception type counts, because the handler abandons such requests by throwing.
    EXPECT_ANY_THROW(Serve(request));
    EXPECT_TRUE(connection.writes.empty());
    EXPECT_TRUE(world.device.Calls().empty());
    EXPECT_EQ(RoomRows(), Rows{});
    EXPECT_EQ(IssueRecords(), Rows{});
    const Entries log = world.LogEntries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "收到消息: \r\n" + request);
    // Depending on how far reading got, the operation entry may or may not appear, but an outcome
    // or end entry never does.
    EXPECT_LE(log.size(), 2u);
    if (log.size() == 2) {
        EXPECT_EQ(log[1], "执行操作->");
    }
}

// Starts from a copy, because with the native database on a copy for a room without a time would
// add a room row. A bad field must stop that step as well.
TIssue With(void (*change)(TIssue &))
{
    TIssue issue;
    issue.copy = "1";
    change(issue);
    return issue;
}

// The default request cut just before IsCopy. That leaves ten children, one fewer than an issue
// needs.
std::string TenChildren()
{
    std::string xml = With([](TIssue &) {}).Xml();
    const std::size_t at = xml.find("<IsCopy>");
    return xml.substr(0, at) + "</Request>";
}

// 2024-02-30 is not a real date, and a slashed date or a word is not a date at all. A field is
// read only as a whole date or a whole time, never in part.
INSTANTIATE_TEST_SUITE_P(
    Requests, AbandonedRequestTest,
    ::testing::Values(TAbandonCase{"NotXml", "IssueCard please"}, TAbandonCase{"Empty", ""},
                      TAbandonCase{"Unclosed", "<R type=\"IssueCard\">"}, TAbandonCase{"TenChildren", TenChildren()},
                      TAbandonCase{"BadDate", With([](TIssue &i) { i.inDate = "2024-02-30"; }).Xml()},
                      TAbandonCase{"BadTime", With([](TIssue &i) { i.inTime = "25:00:00"; }).Xml()},
                      TAbandonCase{"SlashedDate", With([](TIssue &i) { i.inDate = "2024/05/06"; }).Xml()},
                      TAbandonCase{"BadCheckOut", With([](TIssue &i) { i.outDate = "tomorrow"; }).Xml()},
                      // Only a whole date-time reads: no 1899 start, no midnight end, no year 24.
                      TAbandonCase{"EmptyCheckInDate", With([](TIssue &i) { i.inDate = ""; }).Xml()},
                      TAbandonCase{"EmptyCheckInTime", With([](TIssue &i) { i.inTime = ""; }).Xml()},
                      TAbandonCase{"EmptyCheckOutDate", With([](TIssue &i) { i.outDate = " "; }).Xml()},
                      TAbandonCase{"EmptyCheckOutTime", With([](TIssue &i) { i.outTime = ""; }).Xml()},
                      TAbandonCase{"TwoDigitYear", With([](TIssue &i) { i.inDate = "24-05-06"; }).Xml()},
                      TAbandonCase{"HoursAlone", With([](TIssue &i) { i.outTime = "12"; }).Xml()},
                      TAbandonCase{"FractionOfASecond", With([](TIssue &i) { i.inTime = "14:00:00.5"; }).Xml()}),
    [](const ::testing::TestParamInfo<TAbandonCase> &row) { return std::string(row.param.name); });

// ---- Concurrency ----

TEST_F(DoorlockHandlerTest, ConcurrentIssuesForOneRoomRunOneAfterAnother)
{
    world.option.UseNativeDoorlockDb = true;
    world.option.SaveDoorlockRecord = true;
    // Every reading of the clock is a second later, so interleaved requests would disagree.
    std::atomic<int> ticks{0};
    // Each reading of the clock advances one second, which is 1/86400 of a day. ticks++ is atomic,
    // so concurrent readers each get a different second.
    platform::SetClock([&ticks] { return FixedNow() + ticks++ / 86400.0; });
    // A 5 ms pause inside every device call widens the window in which overlapping calls would
    // show up.
    world.device.insideCall = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };

    constexpr int kRequests = 8;
    std::mutex startMutex;
    std::condition_variable startSignal;
    // go is guarded by startMutex and released for all threads at once, so their requests contend
    // for the device.
    bool go = false;
    std::vector<std::thread> threads;
    std::atomic<int> replies{0};
    for (int i = 0; i < kRequests; ++i)
        threads.emplace_back([&, i] {
            {
                std::unique_lock lock(startMutex);
                startSignal.wait(lock, [&] { return go; });
            }
            TIssue issue;
            // Even-numbered threads send copies and odd-numbered threads send new cards, so copies
            // interleave with changes to the room time.
            issue.copy = i % 2 == 0 ? "1" : "0";
            issue.registerId = "R" + std::to_string(i);
            TFakeConnection own;
            // Every thread serves through world.Handler() on the shared store and monitor, each
            // with its own connection.
            world.Handler().HandleRequest(own, issue.Xml());
            replies += static_cast<int>(own.writes.size());
        });
    {
        std::lock_guard lock(startMutex);
        go = true;
    }
    startSignal.notify_all();
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(replies, kRequests);
    // A MostAtOnce of 1 means no two device calls overlapped.
    EXPECT_EQ(world.device.MostAtOnce(), 1);
    EXPECT_EQ(world.Rows("select count(*) from T_IssueCardRecord"), (Rows{{std::to_string(kRequests)}}));
    EXPECT_EQ(world.Rows("select count(*) from T_Room"), (Rows{{"1"}})) << "the room is made once";
    // In order of writing, a copy starts at the room time the previous new card left.
    const Rows records = world.Rows("select IsCopy, LastCheckInTime from T_IssueCardRecord order by Id");
    // roomTime follows the previous record's start. A copy must match it, which holds only if each
    // request's room read, write and record ran with no other request in between.
    std::string roomTime;
    for (const auto &record : records) {
        if (record[0] == "1" && !roomTime.empty()) {
            EXPECT_EQ(record[1], roomTime);
        }
        roomTime = record[1];
    }
    // The room ends up with the last record's start.
    EXPECT_EQ(RoomRows()[0][1], roomTime);
}

TEST_F(DoorlockHandlerTest, EachOperationWaitsForTheSharedLock)
{
    world.option.UseNativeDoorlockDb = true;
    world.option.SaveDoorlockRecord = true;
    TIssue copy;
    copy.copy = "1";
    for (const std::string &request :
         {copy.Xml(), std::string("<R type=\"ReadCard\"/>"), std::string("<R type=\"EraseCard\"/>")}) {
        SCOPED_TRACE(request);
        const std::size_t callsBefore = world.device.Calls().size();
        // Holds the device monitor from the test thread, so the request thread must wait for it.
        THeldMonitor<doorlock::TBaseDoorlock> held(world.monitor);
        std::thread request_thread([&] { Serve(request); });
        // Held for a while: nothing of the operation may happen meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // While the lock is held there is no device call, no room row and no record, so the store
        // steps wait for the lock as well.
        EXPECT_EQ(world.device.Calls().size(), callsBefore);
        EXPECT_EQ(RoomRows(), Rows{});
        EXPECT_EQ(IssueRecords(), Rows{});
        held.Release();
        request_thread.join();
        // Once the lock is released, the request makes exactly one device call.
        EXPECT_EQ(world.device.Calls().size(), callsBefore + 1);
        if (request == copy.Xml()) {
            // The copy's room row and record are deleted, so the next request again starts with
            // empty tables.
            world.Exec("delete from T_Room; delete from T_IssueCardRecord");
        }
    }
}

} // namespace
