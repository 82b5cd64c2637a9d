// The door-lock request handler behind a recording connection, with a door-lock device whose
// answers come from the input and the record store on a real Client.mdb. Input: the first
// request, a zero byte, the script, then up to three more requests separated by zero bytes; all
// requests of one input run one after another on an empty store, so that a later one can see the
// rooms an earlier one stored.
// The script is decimal text "flags,DelayMinutes,DelayMinutes2,CardNo" (missing fields are 0;
// the minutes wrap into 32 bits); CardNo is the card number the device reports, 0 for none.
// Flag bits: 1 UseNativeDoorlockDb, 2 SaveDoorlockRecord, 4 no door-lock device, 8 the device
// throws, 16 the write fails, 32 the read fails, 64 the erase fails, 128 the client has gone,
// 256 no record store.

#include "common/DeviceMonitor.h"
#include "common/SysOptionUnit.h"
#include "db/ClientDatabase.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "fuzz/FuzzSupport.h"
#include "platform/DateTime.h"
#include "platform/StrToInt.h"
#include "platform/Utf8.h"
#include "platform/XmlDocument.h"
#include "tests/common/FakeConnection.h"

#include <sqlite3.h>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

enum TFlags : unsigned {
    NativeDb = 1,
    SaveRecord = 2,
    NoDevice = 4,
    DeviceThrows = 8,
    WriteFails = 16,
    ReadFails = 32,
    EraseFails = 64,
    ClientGone = 128,
    NoStore = 256,
};

enum class TOperation { None, Write, Read, Erase };

// What the scripted device throws: a device failure, which the handler passes on.
class EDeviceError : public std::runtime_error {
  public:
    EDeviceError() : std::runtime_error("encoder not answering") {}
};

class TScriptedDoorlock : public doorlock::TBaseDoorlock {
  public:
    void ShowOptionDialog() override {}
    void OpenDevice() override {}
    void Beep() override {}
    void CloseDevice() override {}
    bool WriteCard(const std::string &, const std::string &, const std::string &, const std::string &,
                   const std::string &, platform::TDateTime StartTime, platform::TDateTime StartTime2,
                   platform::TDateTime EndTime, platform::TDateTime EndTime2, bool, std::int64_t &CardNo) override
    {
        Enter(TOperation::Write, CardNo);
        FUZZ_CHECK(std::isfinite(StartTime) && std::isfinite(EndTime), "WriteCard got a time that is not finite");
        FUZZ_CHECK(StartTime == StartTime2 && EndTime == EndTime2, "WriteCard got two different starts or ends");
        if (cardNo != 0)
            CardNo = cardNo;
        return result = writeResult;
    }
    bool ReadCard(std::int64_t &CardNo) override
    {
        Enter(TOperation::Read, CardNo);
        if (cardNo != 0)
            CardNo = cardNo;
        return result = readResult;
    }
    bool EraseCard() override
    {
        std::int64_t none = 0;
        Enter(TOperation::Erase, none);
        return result = eraseResult;
    }

    void Reset()
    {
        calls = 0;
        operation = TOperation::None;
        result = false;
    }

    // Script.
    bool writeResult = true, readResult = true, eraseResult = true, throws = false;
    std::int64_t cardNo = 0;
    // Record of the current request.
    int calls = 0;
    TOperation operation = TOperation::None;
    bool result = false;

  private:
    void Enter(TOperation op, std::int64_t cardNoIn)
    {
        FUZZ_CHECK(cardNoIn == 0, "a card operation was called with a card number that is not 0");
        ++calls;
        operation = op;
        if (throws)
            throw EDeviceError();
    }
};

class TRecordingConnection : public testing_support::TFakeConnection {
  public:
    void Write(std::string_view bytes) override
    {
        attempts.emplace_back(bytes);
        TFakeConnection::Write(bytes);
    }
    std::vector<std::string> attempts;
};

// Client.mdb in the scratch directory, made once, with the store open on it and a connection of
// our own to empty it and to see whether the store changed it.
struct TStoreFile {
    explicit TStoreFile(host::TLogFile &log) : store(log)
    {
        const std::string fileName = fuzzing::ScratchDir().File("Client.mdb");
        doorlock::CreateClientDatabase(fileName);
        store.DatabaseFileName = fileName;
        store.Open();
        if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        // Only this connection's own emptying goes without syncing; the store's writes are as usual.
        sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
    ~TStoreFile() { sqlite3_close(db); }

    // Empties both tables unless the store has not changed them since the last time.
    void Empty()
    {
        if (DataVersion() == emptyVersion)
            return;
        FUZZ_CHECK(sqlite3_exec(db, "BEGIN; DELETE FROM T_Room; DELETE FROM T_IssueCardRecord; COMMIT;", nullptr,
                                nullptr, nullptr) == SQLITE_OK,
                   sqlite3_errmsg(db));
        emptyVersion = DataVersion();
    }

    // Changes whenever another connection has committed a change.
    long long DataVersion()
    {
        sqlite3_stmt *stmt = nullptr;
        long long version = -1;
        if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        FUZZ_CHECK(version >= 0, sqlite3_errmsg(db));
        return version;
    }

    doorlock::TDoorlockRecordManager store;
    sqlite3 *db = nullptr;
    long long emptyVersion = -1;
};

// A decimal field of the script; wraps on overflow, 0 when it is not a number.
std::int64_t ScriptNumber(const std::string &field)
{
    std::size_t i = 0;
    const bool negative = i < field.size() && field[i] == '-';
    if (negative)
        ++i;
    std::uint64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint64_t>(field[i] - '0');
    return static_cast<std::int64_t>(negative ? 0 - value : value);
}

std::vector<std::int64_t> ScriptNumbers(const std::string &script)
{
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (numbers.size() < 4) {
        const std::size_t comma = script.find(',', start);
        numbers.push_back(ScriptNumber(script.substr(start, comma == std::string::npos ? comma : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    numbers.resize(4, 0);
    return numbers;
}

std::int32_t Wrap32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

void CheckReply(const std::string &body, const TScriptedDoorlock &device, bool devicePresent)
{
    pugi::xml_document doc;
    FUZZ_CHECK(fuzzing::ParseReply(doc, body), "the reply is not well-formed XML: " + body);
    FUZZ_CHECK(fuzzing::Elements(doc).size() == 1 && doc.first_child() == doc.last_child(),
               "the reply is not one element");
    const pugi::xml_node root = doc.document_element();
    FUZZ_CHECK(std::string(root.name()) == "DoorResponse", "the reply's root is " + std::string(root.name()));
    static const char *const order[] = {"RequestID", "ResultCode", "ResultMessage", "CardNo"};
    const std::vector<pugi::xml_node> elements = fuzzing::Elements(root);
    FUZZ_CHECK(elements.size() == 4, "the reply has " + std::to_string(elements.size()) + " elements");
    for (std::size_t i = 0; i < 4; ++i)
        FUZZ_CHECK(std::string(elements[i].name()) == order[i],
                   "reply element " + std::to_string(i) + " is " + elements[i].name());
    const std::string requestId = fuzzing::TextOf(elements[0]), code = fuzzing::TextOf(elements[1]),
                      message = fuzzing::TextOf(elements[2]), cardText = fuzzing::TextOf(elements[3]);
    FUZZ_CHECK(requestId.empty(), "RequestID is not empty");
    FUZZ_CHECK(code == "200" || code == "500", "ResultCode " + code);

    const std::int64_t expectedCardNo = device.cardNo;
    if (!devicePresent) {
        FUZZ_CHECK(code == "500", "a reply without a door-lock device is not 500");
        FUZZ_CHECK(cardText == "0", "a reply without a device has card number " + cardText);
        return;
    }
    FUZZ_CHECK(device.calls == 1, "a reply after " + std::to_string(device.calls) + " card operations");
    FUZZ_CHECK((code == "200") == device.result, "ResultCode does not follow the device's result");
    switch (device.operation) {
    case TOperation::Write:
        FUZZ_CHECK(message == (device.result ? "发卡成功" : "发卡失败"), "IssueCard ResultMessage " + message);
        FUZZ_CHECK(cardText == std::to_string(expectedCardNo), "IssueCard replied card number " + cardText);
        break;
    case TOperation::Read:
        FUZZ_CHECK(message == (device.result ? "读卡成功" : "读卡失败"), "ReadCard ResultMessage " + message);
        FUZZ_CHECK(cardText == std::to_string(device.result ? expectedCardNo : 0),
                   "ReadCard replied card number " + cardText);
        break;
    case TOperation::Erase:
        FUZZ_CHECK(message == (device.result ? "注销卡成功 " : "注销卡失败 "), "EraseCard ResultMessage " + message);
        FUZZ_CHECK(cardText == "0", "EraseCard replied card number " + cardText);
        break;
    case TOperation::None:
        fuzzing::Fail("a card operation", __FILE__, __LINE__, "a reply without a card operation");
    }
}

// The objects a handler is made with, as the input sets them.
struct THandlerObjects {
    host::TLogFile &log;
    const host::TSysOption &option;
    doorlock::TDoorlockRecordManager *store;
    host::TDeviceMonitor<doorlock::TBaseDoorlock> &monitor;
};

void Serve(const std::string &request, const THandlerObjects &objects, TScriptedDoorlock &device, bool devicePresent,
           bool clientGone, TStoreFile &file)
{
    if (request.size() > platform::kMaxRequestBytes)
        return; // the listener drops it unread
    device.Reset();
    TRecordingConnection connection;
    connection.failWrites = clientGone;
    const long long versionBefore = file.DataVersion();
    doorlock::TDoorlockMessageHandler handler(objects.log, objects.option, objects.store, objects.monitor);
    bool readError = false, deviceError = false;
    try {
        handler.HandleRequest(connection, platform::DecodeUtf8(request));
    } catch (const platform::EXmlError &) {
        readError = true;
    } catch (const platform::EConvertError &) {
        readError = true;
    } catch (const EDeviceError &) {
        deviceError = true;
    } catch (const std::exception &e) {
        fuzzing::Fail("no unexpected exception", __FILE__, __LINE__, e.what());
    }

    if (readError) {
        // A request that does not read changes nothing and gets no reply.
        FUZZ_CHECK(device.calls == 0, "a card operation before a request error");
        FUZZ_CHECK(file.DataVersion() == versionBefore, "a request that did not read changed the store");
    }
    if (readError || deviceError) {
        FUZZ_CHECK(connection.attempts.empty(), "a reply to a request that failed");
        return;
    }
    std::string body;
    if (!fuzzing::ReplyBody(connection.attempts, body)) {
        FUZZ_CHECK(device.calls == 0, "a card operation without a reply");
        return;
    }
    CheckReply(body, device, devicePresent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    host::TLogFile &log = fuzzing::ScratchLogFile();
    static TStoreFile file(log);
    static host::TSysOption option(fuzzing::ScratchDir().File("Option.ini"));
    static TScriptedDoorlock device;
    static host::TDeviceMonitor<doorlock::TBaseDoorlock> present(&device), absent;
    static const bool clockFixed = [] {
        platform::SetClock([] { return platform::EncodeDateTime(2024, 5, 6, 10, 15, 0); });
        return true;
    }();
    (void)clockFixed;

    const std::vector<std::string> parts = fuzzing::SplitAtZero(data, size);
    const std::vector<std::int64_t> script = ScriptNumbers(fuzzing::PartOr(parts, 1));
    const auto flags = static_cast<unsigned>(script[0]);
    option.UseNativeDoorlockDb = (flags & NativeDb) != 0;
    option.SaveDoorlockRecord = (flags & SaveRecord) != 0;
    option.DelayMinutes = Wrap32(script[1]);
    option.DelayMinutes2 = Wrap32(script[2]);
    device.cardNo = script[3];
    device.throws = (flags & DeviceThrows) != 0;
    device.writeResult = !(flags & WriteFails);
    device.readResult = !(flags & ReadFails);
    device.eraseResult = !(flags & EraseFails);
    const bool devicePresent = !(flags & NoDevice);

    const THandlerObjects objects{log, option, (flags & NoStore) ? nullptr : &file.store,
                                  devicePresent ? present : absent};
    file.Empty();

    Serve(parts[0], objects, device, devicePresent, (flags & ClientGone) != 0, file);
    for (std::size_t i = 2; i < parts.size() && i < 5; ++i)
        Serve(parts[i], objects, device, devicePresent, (flags & ClientGone) != 0, file);
    return 0;
}
