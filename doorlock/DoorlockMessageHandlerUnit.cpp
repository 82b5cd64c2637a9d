/*
 * Turns one XML door-lock request into device and record-store work and an XML reply.
 * HandleRequest logs the text, reads the root's type attribute and hands IssueCard to DoIssueCard,
 * and ReadCard and EraseCard to the device through the monitor's Use. It then fills a TResponse
 * and sends it with SendResponse. The helpers in the unnamed namespace turn the issue request's
 * copy field into a bool without locale-dependent number parsing.
 */
#include "doorlock/DoorlockMessageHandlerUnit.h"

#include "common/LogFileUnit.h"
#include "common/SysOptionUnit.h"
#include "common/TrimBlanks.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "platform/DateTime.h"

#include <cctype>
#include <optional>

namespace doorlock {

namespace {

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Whether the text, read as a floating-point number, is other than 0; nothing when it is not a
// number. A number: blanks around it, a sign, digits with an optional '.' and fraction, an
// optional exponent (no hexadecimal, no "inf"). Decided from the digits, so that the C locale's
// decimal separator plays no part.
std::optional<bool> NumberIsNotZero(const std::string &text)
{
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size && text[pos] == ' ')
        ++pos;
    if (pos < size && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    std::size_t digits = 0;
    bool notZero = false;
    // Shared by the integer and fraction parts so that digits counts both; "5." still reads as a
    // number with one digit.
    const auto mantissaDigits = [&] {
        for (; pos < size && IsDigit(text[pos]); ++pos, ++digits)
            notZero = notZero || text[pos] != '0';
    };
    mantissaDigits();
    if (pos < size && text[pos] == '.') {
        ++pos;
        mantissaDigits();
    }
    if (digits == 0)
        return std::nullopt;
    if (pos < size && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < size && (text[pos] == '+' || text[pos] == '-'))
            ++pos;
        if (pos >= size || !IsDigit(text[pos]))
            return std::nullopt;
        while (pos < size && IsDigit(text[pos]))
            ++pos;
    }
    while (pos < size && text[pos] == ' ')
        ++pos;
    if (pos != size)
        return std::nullopt;
    return notZero;
}

// Case-blind whole-text match: both strings must end at the same place, so "Tru" and "Truer" do
// not match "True".
bool SameText(const std::string &a, const char *b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// The copy flag: a number is true when it is not 0, "True" and "False" count in any letter
// case, anything else is false.
bool StrToBoolDefFalse(const std::string &text)
{
    if (const std::optional<bool> notZero = NumberIsNotZero(text))
        return *notZero;
    // Only "True" in some letter case gives true here; "False", "yes" and any other text fall to
    // false.
    return SameText(text, "True");
}

} // namespace

std::string TResponse::ToXml() const
{
    return "<DoorResponse><RequestID>" + RequestID + "</RequestID>" + "<ResultCode>" + ResultCode + "</ResultCode>" +
           "<ResultMessage>" + ResultMessage + "</ResultMessage>" + "<CardNo>" + std::to_string(CardNo) + "</CardNo>" +
           "</DoorResponse>";
}

TDoorlockMessageHandler::TDoorlockMessageHandler(host::TLogFile &Log, const host::TSysOption &Settings,
                                                 TDoorlockRecordManager *Store,
                                                 host::TDeviceMonitor<TBaseDoorlock> &Device)
    : log_(Log), settings_(Settings), store_(Store), device_(Device)
{
}

void TDoorlockMessageHandler::HandleRequest(platform::TConnection &Connection, const std::string &RequestText)
{
    log_.Write("收到消息: \r\n" + RequestText);
    platform::TXmlDocument xml;
    TResponse response;
    xml.ReadFromString(RequestText);
    const platform::TXmlNode root = xml.Root();
    // Throws rather than replying, as every request that cannot be read does.
    if (root.IsNull())
        throw platform::EXmlError("the request has no root element");
    const std::string type = host::TrimBlanks(root.AttributeByName("type"));
    log_.Write("执行操作->");

    // A type other than the three matched below sends no reply; only the start and end lines are
    // logged.
    if (type == "IssueCard") {
        const TCardResult issued = DoIssueCard(root);
        response.ResultCode = issued.Ok ? "200" : "500";
        response.ResultMessage = issued.Ok ? "发卡成功" : "发卡失败";
        response.CardNo = issued.CardNo;
        log_.Write("房间(" + root.Element(4).Value() + (issued.Ok ? ")发卡成功" : ")发卡失败"));
        SendResponse(Connection, response);
    } else if (type == "ReadCard") {
        const TCardResult read = DoReadCard();
        response.ResultCode = read.Ok ? "200" : "500";
        response.ResultMessage = read.Ok ? "读卡成功" : "读卡失败";
        // A failed read reports 0 even when the device left a number in CardNo.
        response.CardNo = read.Ok ? read.CardNo : 0;
        log_.Write(read.Ok ? "读卡成功，卡号为：" + std::to_string(read.CardNo) : "读卡失败");
        SendResponse(Connection, response);
    } else if (type == "EraseCard") {
        const bool ok = DoEraseCard();
        response.ResultCode = ok ? "200" : "500";
        response.ResultMessage = ok ? "注销卡成功 " : "注销卡失败 ";
        log_.Write(ok ? "注销卡成功" : "注销卡失败");
        // The erase reply keeps CardNo at its default of 0.
        SendResponse(Connection, response);
    }
    // Reached only when no step above threw; an exception skips this closing log line.
    log_.Write("完成一次操作");
}

TCardResult TDoorlockMessageHandler::DoIssueCard(const platform::TXmlNode &Root)
{
    // Everything is read before the store or the device is touched, so a request that does not
    // read changes nothing.
    TRoomCard card;
    card.RegisterId = Root.RequireElement(1).Value();
    card.BuildingCode = Root.RequireElement(2).Value();
    card.FloorCode = Root.RequireElement(3).Value();
    card.RoomNo = Root.RequireElement(4).Value();
    card.GuestName = Root.RequireElement(5).Value();
    // Children 6 and 7 are joined with a blank into one date-time. The start is moved earlier by
    // DelayMinutes and the end later by DelayMinutes2, so DelayMinutes 30 turns a 14:00:00
    // check-in into 13:30:00.
    card.CheckInTime = platform::IncMinutes(
        platform::StrToWholeDateTime(Root.RequireElement(6).Value() + " " + Root.RequireElement(7).Value()),
        -std::int64_t{settings_.DelayMinutes});
    card.CheckOutTime = platform::IncMinutes(
        platform::StrToWholeDateTime(Root.RequireElement(8).Value() + " " + Root.RequireElement(9).Value()),
        settings_.DelayMinutes2);
    card.IsCopy = StrToBoolDefFalse(Root.RequireElement(10).Value());
    return IssueRoomCard(settings_, store_, device_, card);
}

TCardResult TDoorlockMessageHandler::DoReadCard()
{
    // Use passes the device pointer, which may be null; no device counts as a failed read rather
    // than an error.
    return device_.Use([](TBaseDoorlock *device) {
        TCardResult result;
        result.Ok = device && device->ReadCard(result.CardNo);
        return result;
    });
}

bool TDoorlockMessageHandler::DoEraseCard()
{
    return device_.Use([](TBaseDoorlock *device) { return device && device->EraseCard(); });
}

void TDoorlockMessageHandler::SendResponse(platform::TConnection &Connection, const TResponse &Response)
{
    platform::SendReply(Connection, Response.ToXml());
}

} // namespace doorlock
