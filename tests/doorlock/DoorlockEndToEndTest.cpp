// The door-lock program with the simulated encoder, driven over loopback by cardclient: room
// cards issued, copied, read and erased, with the rows checked in Client.mdb and the card in the
// encoder's file; and the program with a library that cannot be used. Each program is an
// installed copy in a temporary directory, where it keeps its settings, log and Client.mdb.

#include "tests/common/FreePort.h"
#include "tests/common/ProgramHarness.h"
#include "tests/common/TempDir.h"
#include "tests/common/UnusableLibraryCase.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace testing_support;
using Rows = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

namespace {

// The rows of a query on the file, each column as text.
Rows Query(const std::string &file, const std::string &sql)
{
    Rows rows;
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char *text = sqlite3_column_text(statement, i);
                rows.back().push_back(text ? reinterpret_cast<const char *>(text) : "<NULL>");
            }
        }
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The door-lock program with an encoder library beside it, running and listening, with
// Client.mdb made fresh and every room and card kept in it.
class DoorlockProgramTest : public ::testing::Test {
  protected:
    // An empty library path: none beside the program.
    explicit DoorlockProgramTest(const std::string &library = SIMULATED_DOORLOCK)
        : program(DOORLOCKINTERFACE_EXE, INSTALL_INI, Beside(library, "libdoorlock.so"), CARDCLIENT_EXE)
    {
    }

    void SetUp() override
    {
        ASSERT_EQ(RunCommand(std::string(MAKECLIENTDB_EXE) + " " + dir.File("Client.mdb")).second, 0);
        port = FreePort();
        WriteFile(dir.File("Option.ini"), "[SysOption]\r\nDoorlockPortNo=" + std::to_string(port) +
                                              "\r\n[DoorlockOption]\r\nUseNativeDoorlockDb=1\r\n"
                                              "SaveDoorlockRecord=1\r\n");
        ASSERT_NO_FATAL_FAILURE(program.Start());
        program.WaitUntilListening(port);
    }

    void TearDown() override
    {
        program.EndInOrder();
        std::fputs(program.StdErr().c_str(), stderr);
    }

    // Sends the request text; the reply and cardclient's exit status.
    std::pair<std::string, int> Send(const std::string &request)
    {
        WriteFile(dir.File("request.xml"), request);
        return Client("send " + dir.File("request.xml"));
    }

    std::pair<std::string, int> Client(const std::string &command) { return RunCommand(program.Client(port, command)); }

    static std::string Issue(const std::string &copy)
    {
        return "<DoorlockRequest type=\"IssueCard\"><RequestID></RequestID><RegisterId>R-7</RegisterId>"
               "<BuildingCode>01</BuildingCode><FloorCode>08</FloorCode><RoomNo>12</RoomNo>"
               "<GuestName>张三</GuestName><CheckInDate>2026-12-16</CheckInDate><CheckInTime>14:00:00</CheckInTime>"
               "<CheckOutDate>2026-12-18</CheckOutDate><CheckOutTime>12:00:00</CheckOutTime><IsCopy>" +
               copy + "</IsCopy></DoorlockRequest>";
    }

    static std::string Reply(const std::string &code, const std::string &message, const std::string &cardNo)
    {
        return "<DoorResponse><RequestID></RequestID><ResultCode>" + code + "</ResultCode><ResultMessage>" + message +
               "</ResultMessage><CardNo>" + cardNo + "</CardNo></DoorResponse>\n";
    }

    TInstalledProgram program;
    const TTempDir &dir = program.Dir();
    int port = 0;
};

const std::string kRead = "<DoorlockRequest type=\"ReadCard\"><RequestID></RequestID></DoorlockRequest>";
const std::string kErase = "<DoorlockRequest type=\"EraseCard\"><RequestID></RequestID></DoorlockRequest>";

TEST_F(DoorlockProgramTest, IssueCopyReadAndEraseARoomCard)
{
    const std::string issue = "issue --register-id R-7 --building 01 --floor 08 --room 12 --guest 张三 "
                              "--checkin \"2026-12-16 14:00:00\" --checkout \"2026-12-18 12:00:00\"";
    EXPECT_EQ(Client(issue), std::make_pair(Reply("200", "发卡成功", "1"), 0));
    const Rows room = Query(dir.File("Client.mdb"), "SELECT RoomNo, LastCheckInTime FROM T_Room");
    ASSERT_EQ(room.size(), 1u);
    EXPECT_EQ(room[0][0], "010812");
    const std::string start = room[0][1].substr(0, 19); // the card's start, to the second

    EXPECT_EQ(Client(issue + " --copy"), std::make_pair(Reply("200", "发卡成功", "2"), 0));
    // The copy starts where the room's stay started; both cards are on record.
    EXPECT_EQ(Query(dir.File("Client.mdb"),
                    "SELECT RegisterId, CardNo, RoomNo, CardType, LastCheckInTime = (SELECT LastCheckInTime FROM "
                    "T_Room), CheckInTime, CheckOutTime, IsCopy, GuestName FROM T_IssueCardRecord ORDER BY Id"),
              (Rows{{"R-7", "1", "010812", "1", "1", "2026-12-16 14:00:00", "2026-12-18 12:00:00", "0", "张三"},
                    {"R-7", "2", "010812", "1", "1", "2026-12-16 14:00:00", "2026-12-18 12:00:00", "1", "张三"}}));
    // The encoder holds the copy, every field as the library received it.
    EXPECT_EQ(ReadFile(dir.File("doorlock-card.txt")),
              "[Card]\nRegisterId=R-7\nBuildingCode=01\nFloorCode=08\nRoomNo=12\nGuestName=张三\nStartTime=" + start +
                  "\nStartTime2=" + start +
                  "\nEndTime=2026-12-18 12:00:00\nEndTime2=2026-12-18 12:00:00\nIsCopy=1\nCardNo=2\n");

    EXPECT_EQ(Client("readcard"), std::make_pair(Reply("200", "读卡成功", "2"), 0));
    EXPECT_EQ(Client("erase"), std::make_pair(Reply("200", "注销卡成功 ", "0"), 0));
    EXPECT_EQ(Send(kRead), std::make_pair(Reply("500", "读卡失败", "0"), 0));

    // The handler's last entry follows its reply: the log is whole once the program has ended.
    program.EndInOrder();
    const Lines entries = RequestEntries(program.LogText());
    ASSERT_GE(entries.size(), 5u);
    EXPECT_EQ(Lines(entries.end() - 5, entries.end()),
              (Lines{"收到消息: ", kRead, "执行操作->", "读卡失败", "完成一次操作"}));
}

// A request that does not read changes nothing: no card, no row, no reply.
TEST_F(DoorlockProgramTest, ARequestThatDoesNotReadChangesNothing)
{
    std::string bad = Issue("0");
    bad.replace(bad.find("14:00:00"), 8, "25:00:00");
    EXPECT_EQ(Send(bad).second, 1);
    EXPECT_EQ(Send("<DoorlockRequest type=\"IssueCard\"><a/>").second, 1);
    EXPECT_FALSE(FileExists(dir.File("doorlock-card.txt")));
    EXPECT_EQ(Query(dir.File("Client.mdb"), "SELECT COUNT(*) FROM T_IssueCardRecord"), (Rows{{"0"}}));
    EXPECT_EQ(Query(dir.File("Client.mdb"), "SELECT COUNT(*) FROM T_Room"), (Rows{{"0"}}));
}

// A library that cannot be used: one log entry at start-up, and every request is answered with
// its failure.
class UnusableDoorlockLibraryTest : public DoorlockProgramTest,
                                    public ::testing::WithParamInterface<TUnusableLibraryCase> {
  protected:
    UnusableDoorlockLibraryTest() : DoorlockProgramTest(GetParam().library) {}
};

TEST_P(UnusableDoorlockLibraryTest, EveryRequestIsAnsweredWithTheFailure)
{
    EXPECT_EQ(Send(Issue("0")), std::make_pair(Reply("500", "发卡失败", "0"), 0));
    EXPECT_EQ(Send(kRead), std::make_pair(Reply("500", "读卡失败", "0"), 0));
    EXPECT_EQ(Send(kErase), std::make_pair(Reply("500", "注销卡失败 ", "0"), 0));

    ExpectOneLoadFailure(program.LogText(),
                         "Unable to load the door-lock library: " + dir.File("libdoorlock.so") + ": ",
                         GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Libraries, UnusableDoorlockLibraryTest,
                         ::testing::Values(TUnusableLibraryCase{"NoLibrary", "", "cannot open shared object file"},
                                           TUnusableLibraryCase{"OtherVersion", OTHER_VERSION_DOORLOCK,
                                                                "interface version 2, this program needs 1"}),
                         UnusableLibraryCaseName);

} // namespace
