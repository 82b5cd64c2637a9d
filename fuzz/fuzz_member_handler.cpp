// The member request handler behind a recording connection, with a member device whose answers
// come from the input. Input: the request, a zero byte, then the device's script: one flag byte
// followed by the card number it reads, and after further zero bytes the password, expiry date,
// guest name and score it reads.
// Flag bits (of the byte's low four, so '@' means none): 1 the write fails, 2 the read fails,
// 4 no member device, 8 the client has gone.

#include "common/DeviceMonitor.h"
#include "fuzz/FuzzSupport.h"
#include "member/BaseMemberUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "platform/StrToInt.h"
#include "platform/Utf8.h"
#include "platform/XmlDocument.h"
#include "tests/common/FakeConnection.h"

#include <exception>

namespace {

// Each bit is tested against the flag byte masked to its low four bits; for example the byte 'C'
// (0x43) gives 3, so both the write and the read fail.
enum TFlags : unsigned { WriteFails = 1, ReadFails = 2, NoDevice = 4, ClientGone = 8 };

// Records which card operation the device saw last, and CheckReply picks its write or read checks
// by it.
enum class TOperation { None, Write, Read };

// Answers from the script fields and records each call; the instance is static, so Reset and fresh
// script values are needed before every run.
class TScriptedMember : public member::TBaseMember {
  public:
    bool WriteCard(const std::string &CardNo, const std::string &, const std::string &, const std::string &,
                   std::int32_t) override
    {
        // Counted before anything else, so CheckReply can require exactly one card operation per
        // reply.
        Enter(TOperation::Write);
        writtenCardNo = CardNo;
        // The returned value is also kept in result, so ResultCode can be checked against what the
        // handler was actually told.
        return result = writeResult;
    }
    bool ReadCard(bool, std::string &CardNo, std::string &Password, std::string &ExpireDate, std::string &GuestName,
                  std::string &Score, std::int32_t) override
    {
        Enter(TOperation::Read);
        // The device overwrites every output, so this check is what shows whether the handler
        // passed in cleared strings.
        FUZZ_CHECK(CardNo.empty() && Password.empty() && ExpireDate.empty() && GuestName.empty() && Score.empty(),
                   "ReadCard was called with outputs that are not empty");
        CardNo = cardNo;
        Password = password;
        ExpireDate = expireDate;
        GuestName = guestName;
        Score = score;
        return result = readResult;
    }

    // Clears only the record; the script fields are assigned again by the entry point right after
    // this call.
    void Reset()
    {
        calls = 0;
        operation = TOperation::None;
        result = false;
        writtenCardNo.clear();
    }

    // Script.
    bool writeResult = true, readResult = true;
    std::string cardNo, password, expireDate, guestName, score;
    // Record.
    int calls = 0;
    TOperation operation = TOperation::None;
    bool result = false;
    std::string writtenCardNo;

  private:
    void Enter(TOperation op)
    {
        ++calls;
        operation = op;
    }
};

// Keeps every block the handler tries to write, also when the connection fails it.
class TRecordingConnection : public testing_support::TFakeConnection {
  public:
    // Recorded before being passed on, so blocks that the fake connection refuses when failWrites
    // is set still appear in attempts.
    void Write(std::string_view bytes) override
    {
        attempts.emplace_back(bytes);
        TFakeConnection::Write(bytes);
    }
    std::vector<std::string> attempts;
};

bool LetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Requires one DoorResponse root with exactly eight text-only elements in fixed order, then ties
// ResultCode and the texts to what the device recorded; without a device only ResultCode 500 is
// required.
void CheckReply(const std::string &body, const TScriptedMember &device, bool devicePresent)
{
    pugi::xml_document doc;
    FUZZ_CHECK(fuzzing::ParseReply(doc, body), "the reply is not well-formed XML: " + body);
    FUZZ_CHECK(fuzzing::Elements(doc).size() == 1 && doc.first_child() == doc.last_child(),
               "the reply is not one element");
    const pugi::xml_node root = doc.document_element();
    FUZZ_CHECK(std::string(root.name()) == "DoorResponse", "the reply's root is " + std::string(root.name()));

    static const char *const order[] = {"RequestID",  "ResultCode", "ResultMessage", "CardNo",
                                        "ExpireDate", "GuestName",  "Score",         "Password"};
    const std::vector<pugi::xml_node> elements = fuzzing::Elements(root);
    FUZZ_CHECK(elements.size() == 8, "the reply has " + std::to_string(elements.size()) + " elements");
    for (std::size_t i = 0; i < 8; ++i) {
        FUZZ_CHECK(std::string(elements[i].name()) == order[i],
                   "reply element " + std::to_string(i) + " is " + elements[i].name());
        FUZZ_CHECK(fuzzing::Elements(elements[i]).empty(), std::string("a value made elements in ") + order[i]);
    }
    // text(i) is the text of the element named order[i].
    const auto text = [&](int i) { return fuzzing::TextOf(elements[static_cast<std::size_t>(i)]); };
    const std::string code = text(1), message = text(2), cardNo = text(3);
    FUZZ_CHECK(text(0).empty(), "RequestID is not empty");
    FUZZ_CHECK(code == "200" || code == "500", "ResultCode " + code);
    if (!devicePresent) {
        FUZZ_CHECK(code == "500", "a reply without a member device is not 500");
        return;
    }
    FUZZ_CHECK(device.calls == 1, "a reply after " + std::to_string(device.calls) + " card operations");
    // 200 exactly when the device returned true, for writes and reads alike.
    FUZZ_CHECK((code == "200") == device.result, "ResultCode does not follow the device's result");
    if (device.operation == TOperation::Write) {
        FUZZ_CHECK(message == (device.result ? "写卡成功" : "写卡失败"), "write ResultMessage " + message);
        FUZZ_CHECK(cardNo == device.writtenCardNo,
                   "the reply's card number '" + cardNo + "' is not the one written '" + device.writtenCardNo + "'");
        for (int i = 4; i < 8; ++i)
            FUZZ_CHECK(text(i).empty(), std::string("a write reply fills ") + order[i]);
    } else if (device.result) {
        FUZZ_CHECK(message == "读卡成功", "read ResultMessage " + message);
        // The expected card number keeps only ASCII letters and digits from what was read, e.g.
        // "12-ab 3" must come back as "12ab3".
        std::string filtered;
        for (char c : device.cardNo)
            if (LetterOrDigit(c))
                filtered += c;
        FUZZ_CHECK(cardNo == filtered, "the read card number came back as '" + cardNo + "'");
        // What XML can carry comes back as read; anything else is replaced, checked by ReplyBody.
        const std::string *const read[] = {&device.expireDate, &device.guestName, &device.score, &device.password};
        // read[i - 4] lines elements 4 to 7 up with expireDate, guestName, score and password, the
        // same order as the order array.
        for (int i = 4; i < 8; ++i)
            FUZZ_CHECK(!fuzzing::CarriedByXml(*read[i - 4]) || text(i) == *read[i - 4],
                       std::string(order[i]) + " did not come back as read");
    } else {
        FUZZ_CHECK(message == "读卡失败", "read ResultMessage " + message);
        // Starts at 3, so a failed read must leave the card number empty too.
        for (int i = 3; i < 8; ++i)
            FUZZ_CHECK(text(i).empty(), std::string("a failed read fills ") + order[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    host::TLogFile &log = fuzzing::ScratchLogFile();
    const std::vector<std::string> parts = fuzzing::SplitAtZero(data, size);
    const std::string &request = parts[0];
    if (request.size() > platform::kMaxRequestBytes)
        return 0; // the listener drops it unread

    // Static so both monitors can keep pointing at the same device across runs.
    static TScriptedMember device;
    static host::TDeviceMonitor<member::TBaseMember> deviceSlot(&device), emptySlot;
    const std::string script = fuzzing::PartOr(parts, 1);
    // Only the first byte of part 1 holds flags; e.g. 'A' (0x41) gives 1, which makes the write
    // fail.
    const unsigned flags = fuzzing::ByteOf(script, 0) & 0x0F;
    device.Reset();
    device.writeResult = !(flags & WriteFails);
    device.readResult = !(flags & ReadFails);
    // The card number is the rest of part 1 after the flag byte; an empty part gives an empty card
    // number.
    device.cardNo = script.empty() ? std::string() : script.substr(1);
    device.password = fuzzing::PartOr(parts, 2);
    device.expireDate = fuzzing::PartOr(parts, 3);
    device.guestName = fuzzing::PartOr(parts, 4);
    device.score = fuzzing::PartOr(parts, 5);
    const bool devicePresent = !(flags & NoDevice);

    TRecordingConnection connection;
    // Refused writes stand in for a client that has gone, while attempts still shows what the
    // handler tried to send.
    connection.failWrites = (flags & ClientGone) != 0;
    // With no device the handler gets the empty monitor, which CheckReply expects to produce a 500
    // reply.
    member::TMemberMessageHandler handler(log, devicePresent ? deviceSlot : emptySlot);
    bool failed = false;
    // XML and conversion errors count as a request that did not read; any other exception ends the
    // run as a failure.
    try {
        handler.HandleRequest(connection, platform::DecodeUtf8(request));
    } catch (const platform::EXmlError &) {
        failed = true;
    } catch (const platform::EConvertError &) {
        failed = true;
    } catch (const std::exception &e) {
        fuzzing::Fail("no unexpected exception", __FILE__, __LINE__, e.what());
    }

    if (failed) {
        // A request that does not read stops before any card operation and gets no reply.
        FUZZ_CHECK(device.calls == 0, "a card operation before a request error");
        FUZZ_CHECK(connection.attempts.empty(), "a reply to a request that did not read");
        return 0;
    }
    std::string body;
    // ReplyBody finds no reply in the attempted writes, so the device must not have been used
    // either.
    if (!fuzzing::ReplyBody(connection.attempts, body)) {
        FUZZ_CHECK(device.calls == 0, "a card operation without a reply");
        return 0;
    }
    CheckReply(body, device, devicePresent);
    return 0;
}
