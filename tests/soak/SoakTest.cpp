// Soak test: the real listener with the host's connection routine, each interface kind in turn,
// under many concurrent clients that send every kind of request, good and bad, or vanish. Every
// good request must get its exact reply, the log file must hold exactly the entries of the served
// requests, each whole, and no thread or descriptor may be left behind.

#include "common/DeviceMonitor.h"
#include "common/LogFileUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "host/ConnectionRoutine.h"
#include "member/BaseMemberUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "member/VeliskMemberUnit.h"
#include "platform/Listener.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "tests/common/FakePolice.h"
#include "tests/common/FreePort.h"
#include "tests/common/LogStamp.h"
#include "tests/common/TempDir.h"
#include "tests/doorlock/DoorlockWorld.h"
#include "tests/member/MemberTestSupport.h"
#include "tests/platform/LoopbackClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;
using namespace testing_support;

namespace {

// Fewer clients than the 15 places of the accept queue: a client that vanishes right after
// sending must not have met a full queue, where the kernel may drop its handshake and with it
// the request, which the test could not tell from a request the host lost.
constexpr int kClients = 12;
constexpr int kRequestsPerKind = 1200;
// Each issued card is a committed SQLite transaction, which waits for the disk.
constexpr int kDoorlockRequests = 600;
constexpr int kIdleClients = 4; // hold a connection without a zero byte until the listener stops

// How a client behaves on its connection.
enum class TSend {
    Whole,           // the bytes (zero byte included), then reads until the host closes
    WholeThenVanish, // the bytes, then closes at once without reading the reply
    CloseBeforeZero, // the bytes, which hold no zero byte, then closes its sending side
};

struct TCase {
    std::string name;
    std::string bytes;
    TSend send = TSend::Whole;
    std::string reply;                // expected bytes before the host closes (Whole only)
    std::vector<std::string> entries; // log entries the request leaves, time stamps dropped
    int weight = 1;
};

// One interface kind's set-up, its request mix and the checks that follow the run.
struct TPhase {
    std::string name;
    std::function<std::unique_ptr<host::TMessageHandler>()> makeHandler; // the kind's handler
    std::vector<TCase> cases;
    std::vector<std::string> extraEntries; // logged once per run, not per request
    std::string logFileName;
    std::function<void(const std::map<std::string, int> &served)> check;
    int requests = kRequestsPerKind;
};

std::size_t CountDirectory(const char *path)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(path))
        ++count;
    return count;
}

struct TResources {
    std::size_t threads = 0, descriptors = 0;
    bool operator==(const TResources &) const = default;
};

TResources Resources()
{
    return {CountDirectory("/proc/self/task"), CountDirectory("/proc/self/fd")};
}

// Threads that have been joined may linger for a moment in /proc; give them time to go.
TResources SettledResources(const TResources &expected)
{
    TResources now = Resources();
    for (int i = 0; i < 500 && !(now == expected); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = Resources();
    }
    return now;
}

// The counts once they have stayed the same for a moment.
TResources SteadyResources()
{
    TResources last = Resources();
    for (int same = 0, i = 0; same < 3 && i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const TResources now = Resources();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

// The entries of a log file without their time stamps; the lines after a stamped line that carry
// no stamp belong to its entry. Every entry must start with a stamp and end with CR LF.
std::vector<std::string> LogEntries(const std::string &text, std::vector<std::string> &faults)
{
    std::vector<std::string> entries;
    if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0))
        faults.push_back("the log does not end with CR LF");
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (IsStamped(line))
            entries.push_back(line.substr(kStampLength));
        else if (entries.empty())
            faults.push_back("the log starts without a time stamp: " + line);
        else
            entries.back() += "\r\n" + line;
        pos = end + 2;
    }
    return entries;
}

std::string Received(const std::string &text)
{
    return "收到消息: \r\n" + text;
}

std::string MemberReply(const std::string &code, const std::string &message, const std::string &cardNo)
{
    return "<DoorResponse><RequestID></RequestID><ResultCode>" + code + "</ResultCode><ResultMessage>" + message +
           "</ResultMessage><CardNo>" + cardNo +
           "</CardNo><ExpireDate></ExpireDate><GuestName></GuestName><Score></Score><Password></Password>"
           "</DoorResponse>\0"s;
}

std::string DoorlockReply(const std::string &code, const std::string &message, const std::string &cardNo)
{
    return "<DoorResponse><RequestID></RequestID><ResultCode>" + code + "</ResultCode><ResultMessage>" + message +
           "</ResultMessage><CardNo>" + cardNo + "</CardNo></DoorResponse>\0"s;
}

std::string WriteRequest(const std::string &cardNo)
{
    return "<Request type=\"WriteMemberCard\">\r\n  <RequestID>7</RequestID>\r\n  <CardNo>" + cardNo +
           "</CardNo>\r\n  <a/><b/><c/>\r\n</Request>";
}

const std::string kReadRequest = "<Request type=\"ReadMemberCard\"><RequestID/><ReadFlag>1</ReadFlag></Request>";

// Requests that never reach a handler, the same for every kind.
void AddUnreadable(std::vector<TCase> &cases)
{
    cases.push_back({"no zero byte, then the client closes", "<Request type=\"x\">", TSend::CloseBeforeZero, "", {}});
    cases.push_back({"16,385 bytes without a zero byte", std::string(16385, 'a'), TSend::Whole, "", {}});
}

// The member-card kind: the card-reader device on the test reader library, or a bare device
// that refuses every card operation.
std::vector<TCase> MemberCases(bool bare, const std::string &portName)
{
    std::vector<TCase> cases;
    for (int i = 0; i < 4; ++i) {
        const std::string cardNo = std::to_string(20240000 + i);
        const std::string request = WriteRequest(cardNo);
        std::vector<std::string> entries = {Received(request)};
        if (bare) {
            entries.push_back("写卡失败,卡号为:" + cardNo);
        } else {
            entries.push_back("卡设备打开成功:" + portName);
            entries.push_back("写卡成功, 卡号CardNo=12345678");
            entries.push_back("写卡成功,卡号为:" + cardNo);
        }
        const std::string reply =
            bare ? MemberReply("500", "写卡失败", cardNo) : MemberReply("200", "写卡成功", cardNo);
        cases.push_back({"write " + cardNo, request + '\0', TSend::Whole, reply, entries, 3});
        if (i == 0) {
            cases.push_back({"write, then a second request on the same connection",
                             request + '\0' + kReadRequest + '\0', TSend::Whole, reply, entries, 2});
            cases.push_back(
                {"write, then the client vanishes", request + '\0', TSend::WholeThenVanish, "", entries, 2});
        }
    }
    std::vector<std::string> readEntries = {Received(kReadRequest)};
    if (bare) {
        readEntries.push_back("读卡失败");
    } else {
        readEntries.push_back("卡设备打开成功:" + portName);
        readEntries.push_back("读卡成功: CardNo=12345678");
        readEntries.push_back("读卡成功，卡号为：12345678");
    }
    cases.push_back({"read", kReadRequest + '\0', TSend::Whole,
                     bare ? MemberReply("500", "读卡失败", "") : MemberReply("200", "读卡成功", "12345678"),
                     readEntries, 8});

    const std::string unknown = "<Request type=\"writemembercard\"><a/><b>1</b><c/><d/><e/></Request>";
    const std::string malformed = "<Request type=\"WriteMemberCard\"><a/><b>1</b>";
    const std::string badFlag = "<Request type=\"ReadMemberCard\"><a/><b>abc</b></Request>";
    cases.push_back({"unknown type", unknown + '\0', TSend::Whole, "", {Received(unknown)}});
    cases.push_back({"malformed XML", malformed + '\0', TSend::Whole, "", {Received(malformed)}});
    cases.push_back({"read flag not a number", badFlag + '\0', TSend::Whole, "", {Received(badFlag)}});
    cases.push_back({"invalid UTF-8",
                     "<Request type=\"ReadMemberCard\"><a/><b>\xC0\x80</b></Request>\0"s,
                     TSend::Whole,
                     "",
                     {Received("")}});
    AddUnreadable(cases);
    return cases;
}

// The door-lock kind with the fake device and the record store on a real SQLite file.
std::vector<TCase> DoorlockCases(int rooms)
{
    std::vector<TCase> cases;
    for (int room = 0; room < rooms; ++room) {
        const std::string roomNo = std::to_string(800 + room);
        for (const char *copy : {"0", "1"}) {
            const std::string request = "<Req type=\" IssueCard \"><a/><b>R" + roomNo + "</b><c>01</c><d>02</d><e>" +
                                        roomNo +
                                        "</e><f>张三</f><g>2024-05-06</g><h>14:00:00</h><i>2024-05-07</i>"
                                        "<j>12:00:00</j><k>" +
                                        copy + "</k></Req>";
            cases.push_back({"issue room " + roomNo + " copy " + copy,
                             request + '\0',
                             TSend::Whole,
                             DoorlockReply("200", "发卡成功", "77"),
                             {Received(request), "执行操作->", "房间(" + roomNo + ")发卡成功", "完成一次操作"}});
        }
    }
    const std::string read = "<Req type=\"ReadCard\"/>";
    const std::string erase = "<Req type=\"EraseCard\"/>";
    const std::string unknown = "<Req type=\"issuecard\"/>";
    const std::string shortIssue = "<Req type=\"IssueCard\"><a/><b/><c/></Req>";
    const std::string malformed = "<Req type=\"ReadCard\"";
    cases.push_back({"read",
                     read + '\0',
                     TSend::Whole,
                     DoorlockReply("200", "读卡成功", "987654321"),
                     {Received(read), "执行操作->", "读卡成功，卡号为：987654321", "完成一次操作"},
                     6});
    cases.push_back({"erase",
                     erase + '\0',
                     TSend::Whole,
                     DoorlockReply("200", "注销卡成功 ", "0"),
                     {Received(erase), "执行操作->", "注销卡成功", "完成一次操作"},
                     6});
    cases.push_back({"erase, then the client vanishes",
                     erase + '\0',
                     TSend::WholeThenVanish,
                     "",
                     {Received(erase), "执行操作->", "注销卡成功", "完成一次操作"},
                     2});
    cases.push_back(
        {"unknown type", unknown + '\0', TSend::Whole, "", {Received(unknown), "执行操作->", "完成一次操作"}});
    cases.push_back(
        {"issue with three children", shortIssue + '\0', TSend::Whole, "", {Received(shortIssue), "执行操作->"}});
    cases.push_back({"malformed XML", malformed + '\0', TSend::Whole, "", {Received(malformed)}});
    cases.push_back({"invalid UTF-8", "<Req type=\"ReadCard\">\xE4\xB8</Req>\0"s, TSend::Whole, "", {Received("")}});
    AddUnreadable(cases);
    return cases;
}

// The police kind with the fake device: every request that is read is answered.
std::vector<TCase> PoliceCases()
{
    const std::string body = "<PoliceResponse>"s + SampleGuestText() + "</PoliceResponse>";
    const std::string reply = body + '\0';
    const std::string answered = "返回结果: \r\n" + body;
    std::vector<TCase> cases;
    const std::string xml = "<Request type=\"Scan\">\r\n<RoomNo>0812</RoomNo>\r\n</Request>";
    const std::string junk = "not xml at all <<";
    cases.push_back({"a request", xml + '\0', TSend::Whole, reply, {Received(xml), answered}, 8});
    cases.push_back({"not XML", junk + '\0', TSend::Whole, reply, {Received(junk), answered}, 2});
    cases.push_back({"a lone zero byte", "\0"s, TSend::Whole, reply, {Received(""), answered}, 2});
    cases.push_back({"invalid UTF-8", "<a>\xED\xA0\x80</a>\0"s, TSend::Whole, reply, {Received(""), answered}});
    cases.push_back(
        {"a request, then the client vanishes", xml + '\0', TSend::WholeThenVanish, "", {Received(xml), answered}, 2});
    AddUnreadable(cases);
    return cases;
}

class SoakTest : public ::testing::Test {
  protected:
    // Runs the phase's request mix from many clients at once against the running listener.
    void RunClients(const TPhase &phase, std::map<std::string, int> &served)
    {
        std::vector<std::size_t> weighted;
        for (std::size_t i = 0; i < phase.cases.size(); ++i)
            weighted.insert(weighted.end(), static_cast<std::size_t>(phase.cases[i].weight), i);
        std::vector<std::size_t> schedule(static_cast<std::size_t>(phase.requests));
        for (std::size_t i = 0; i < schedule.size(); ++i)
            schedule[i] = weighted[i % weighted.size()];
        std::shuffle(schedule.begin(), schedule.end(), std::mt19937(8));

        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::vector<std::string> faults;
        int faultCount = 0;
        auto fault = [&](const std::string &text) {
            std::lock_guard lock(mutex);
            if (++faultCount <= 10)
                faults.push_back(text);
        };
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                for (std::size_t i; (i = next++) < schedule.size();) {
                    const TCase &request = phase.cases[schedule[i]];
                    try {
                        TLoopbackClient client(port);
                        client.Send(request.bytes);
                        if (request.send == TSend::WholeThenVanish)
                            continue;
                        if (request.send == TSend::CloseBeforeZero)
                            client.ShutdownSend();
                        const std::optional<std::string> reply = client.ReadToClose();
                        if (!reply)
                            fault(request.name + ": the host kept the connection open");
                        else if (*reply != request.reply)
                            fault(request.name + ": replied " + *reply);
                    } catch (const std::exception &e) {
                        fault(request.name + ": " + e.what());
                    }
                }
            });
        for (std::thread &client : clients)
            client.join();

        EXPECT_EQ(faultCount, 0);
        for (const std::string &text : faults)
            ADD_FAILURE() << text;
        for (std::size_t index : schedule)
            if (!phase.cases[index].entries.empty())
                ++served[phase.cases[index].name];
    }

    // The log holds exactly the entries of the served requests, each whole, in any order.
    void CheckLog(const TPhase &phase, const std::map<std::string, int> &served)
    {
        std::vector<std::string> expected = phase.extraEntries;
        for (const TCase &request : phase.cases)
            if (const auto it = served.find(request.name); it != served.end())
                for (int n = 0; n < it->second; ++n)
                    expected.insert(expected.end(), request.entries.begin(), request.entries.end());
        std::vector<std::string> faults;
        std::vector<std::string> actual = LogEntries(ReadFile(phase.logFileName), faults);
        for (const std::string &text : faults)
            ADD_FAILURE() << text;
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual.size(), expected.size());
        std::vector<std::string> missing, unexpected;
        std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                            std::back_inserter(missing));
        std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                            std::back_inserter(unexpected));
        for (std::size_t i = 0; i < std::min<std::size_t>(missing.size(), 5); ++i)
            ADD_FAILURE() << "missing log entry: " << missing[i];
        for (std::size_t i = 0; i < std::min<std::size_t>(unexpected.size(), 5); ++i)
            ADD_FAILURE() << "unexpected log entry: " << unexpected[i];
    }

    // One kind: start the listener, hold a few idle connections, run the clients, stop.
    void RunPhase(const TPhase &phase)
    {
        SCOPED_TRACE(phase.name);
        kind.CreateHandler = phase.makeHandler; // only while the listener is stopped
        listener->Start();
        std::vector<std::unique_ptr<TLoopbackClient>> idle;
        for (int i = 0; i < kIdleClients; ++i) {
            idle.push_back(std::make_unique<TLoopbackClient>(port));
            idle.back()->Send("<Request type=\"ReadMemberCard\">");
        }

        std::map<std::string, int> served;
        RunClients(phase, served);

        // Clients that vanished did not wait for their requests to be served (some may not even
        // be accepted yet): let those finish before Stop, which would cut a request still unread.
        std::size_t expected = phase.extraEntries.size();
        for (const TCase &request : phase.cases)
            if (const auto it = served.find(request.name); it != served.end())
                expected += request.entries.size() * static_cast<std::size_t>(it->second);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (std::vector<std::string> ignored; LogEntries(ReadFile(phase.logFileName), ignored).size() < expected &&
                                               std::chrono::steady_clock::now() < deadline;
             ignored.clear())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NO_THROW(listener->Stop());
        EXPECT_EQ(listener->ConnectionCount(), 0u);
        for (auto &client : idle)
            EXPECT_EQ(client->ReadToClose(std::chrono::seconds(5)), std::optional<std::string>(""));

        CheckLog(phase, served);
        if (phase.check)
            phase.check(served);
    }

    int port = FreePort();
    host::TInterfaceKind kind;
    std::unique_ptr<platform::TListener> listener;
};

int Sum(const std::map<std::string, int> &served, const std::string &prefix)
{
    int sum = 0;
    for (const auto &[name, count] : served)
        if (name.compare(0, prefix.size(), prefix) == 0)
            sum += count;
    return sum;
}

TEST_F(SoakTest, EveryKindUnderManyClientsAnswersWholeLogsWholeAndLeaksNothing)
{
    // One connection first, so that whatever the process starts once for its first thread or
    // socket (a sanitizer's helper thread, say) is there before counting.
    {
        TTempDir dir;
        host::TLogFile log(dir.File("warmup.LOG"));
        host::TDeviceMonitor<police::TBasePolice> monitor;
        kind.CreateHandler = [&] { return std::make_unique<police::TPoliceMessageHandler>(log, monitor); };
        platform::TListener warmup([this](platform::TServerConnection &c) { host::ServeConnection(c, kind); });
        warmup.SetPort(port);
        warmup.Start();
        TLoopbackClient(port).Send("\0"s);
        warmup.Stop();
    }
    const TResources before = SteadyResources();

    listener = std::make_unique<platform::TListener>(
        [this](platform::TServerConnection &c) { host::ServeConnection(c, kind); });
    listener->SetPort(port);

    {
        TMemberEnvironment env;
        fake_rfl32::TState *reader = FakeReader();
        ASSERT_NE(reader, nullptr);
        reader->Reset();
        member::TVeliskMember device(env.option, env.log, nullptr);
        host::TDeviceMonitor<member::TBaseMember> monitor(&device);
        TPhase phase{"member kind, card-reader device on the test reader library",
                     [&] { return std::make_unique<member::TMemberMessageHandler>(env.log, monitor); },
                     MemberCases(false, env.option.PortName),
                     {},
                     env.logPath,
                     nullptr};
        phase.check = [&](const std::map<std::string, int> &served) {
            std::lock_guard lock(reader->mutex);
            EXPECT_EQ(reader->overlaps, 0);
            // Open, card operation, close for each request that reached the device.
            EXPECT_EQ(reader->calls.size(), 3u * static_cast<std::size_t>(Sum(served, "write") + served.at("read")));
        };
        RunPhase(phase);
    }
    {
        TTempDir dir;
        host::TLogFile log(dir.File("bare.LOG"));
        member::TBaseMember device;
        host::TDeviceMonitor<member::TBaseMember> monitor(&device);
        RunPhase({"member kind, bare device",
                  [&] { return std::make_unique<member::TMemberMessageHandler>(log, monitor); },
                  MemberCases(true, ""),
                  {},
                  log.FileName(),
                  nullptr});
    }
    {
        constexpr int kRooms = 4;
        TDoorlockWorld world;
        world.option.UseNativeDoorlockDb = true;
        world.option.SaveDoorlockRecord = true;
        world.device.writeCardNo = 77;
        world.device.readCardNo = 987654321;
        TPhase phase{"door-lock kind, fake device, record store on SQLite",
                     [&] {
                         return std::make_unique<doorlock::TDoorlockMessageHandler>(world.log, world.option,
                                                                                    &world.store, world.monitor);
                     },
                     DoorlockCases(kRooms),
                     {},
                     world.log.FileName(),
                     nullptr};
        phase.requests = kDoorlockRequests;
        // The first card of each room, copy or not, enters the room into the store.
        for (int room = 0; room < kRooms; ++room)
            phase.extraEntries.push_back("新建房间0102" + std::to_string(800 + room));
        phase.check = [&](const std::map<std::string, int> &served) {
            EXPECT_EQ(world.device.MostAtOnce(), 1);
            EXPECT_EQ(world.Rows("select count(*) from T_IssueCardRecord"),
                      (std::vector<std::vector<std::string>>{{std::to_string(Sum(served, "issue room "))}}));
            EXPECT_EQ(world.Rows("select count(*) from T_Room"),
                      (std::vector<std::vector<std::string>>{{std::to_string(kRooms)}}));
        };
        RunPhase(phase);
    }
    {
        TTempDir dir;
        host::TLogFile log(dir.File("police.LOG"));
        police::TGuestInfo guest = SampleGuest();
        TFakePolice device;
        device.guest = &guest;
        host::TDeviceMonitor<police::TBasePolice> monitor(&device);
        TPhase phase{"police kind, fake device",
                     [&] { return std::make_unique<police::TPoliceMessageHandler>(log, monitor); },
                     PoliceCases(),
                     {},
                     log.FileName(),
                     nullptr};
        phase.check = [&](const std::map<std::string, int> &served) {
            int total = 0;
            for (const auto &[name, count] : served)
                total += count;
            EXPECT_EQ(device.scans, total);
        };
        RunPhase(phase);
    }

    listener.reset();
    const TResources after = SettledResources(before);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.descriptors, before.descriptors);
}

} // namespace
