#include "doorlock/DoorlockMessageHandlerUnit.h"

#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/IssueRoomCardUnit.h"
#include "host/LogFileUnit.h"
#include "host/SysOptionUnit.h"
#include "platform/DateTime.h"

#include <cctype>
#include <mutex>
#include <optional>

namespace doorlock {

namespace {

void Log(const std::string &text)
{
    if (host::LogFile)
        host::LogFile->Write(text);
}

// Drops leading and trailing blanks and control characters.
std::string Trim(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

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
    return SameText(text, "True");
}

} // namespace

std::string TResponse::ToXml() const
{
    return "<DoorResponse><RequestID>" + RequestID + "</RequestID>" + "<ResultCode>" + ResultCode + "</ResultCode>" +
           "<ResultMessage>" + ResultMessage + "</ResultMessage>" + "<CardNo>" + std::to_string(CardNo) + "</CardNo>" +
           "</DoorResponse>";
}

TDoorlockMessageHandler::TDoorlockMessageHandler(host::TInfoMemo *Memo) : InfoMemo(Memo) {}

void TDoorlockMessageHandler::HandleRequest(platform::TConnection &Connection, const std::string &RequestText)
{
    Log("收到消息: \r\n" + RequestText);
    platform::TXmlDocument xml;
    TResponse response;
    xml.ReadFromString(RequestText);
    const platform::TXmlNode root = xml.Root();
    if (root.IsNull())
        throw platform::EXmlError("the request has no root element");
    const std::string type = Trim(root.AttributeByName("type"));
    Log("执行操作->");

    std::int64_t cardNo = 0;
    if (type == "IssueCard") {
        const bool ok = DoIssueCard(root, cardNo);
        response.ResultCode = ok ? "200" : "500";
        response.ResultMessage = ok ? "发卡成功" : "发卡失败";
        response.CardNo = cardNo;
        Log("房间(" + root.Element(4).Value() + (ok ? ")发卡成功" : ")发卡失败"));
        SendResponse(Connection, response);
    } else if (type == "ReadCard") {
        const bool ok = DoReadCard(cardNo);
        response.ResultCode = ok ? "200" : "500";
        response.ResultMessage = ok ? "读卡成功" : "读卡失败";
        response.CardNo = ok ? cardNo : 0;
        Log(ok ? "读卡成功，卡号为：" + std::to_string(cardNo) : "读卡失败");
        SendResponse(Connection, response);
    } else if (type == "EraseCard") {
        const bool ok = DoEraseCard();
        response.ResultCode = ok ? "200" : "500";
        response.ResultMessage = ok ? "注销卡成功 " : "注销卡失败 ";
        Log(ok ? "注销卡成功" : "注销卡失败");
        SendResponse(Connection, response);
    }
    Log("完成一次操作");
}

bool TDoorlockMessageHandler::DoIssueCard(const platform::TXmlNode &Root, std::int64_t &CardNo)
{
    // Everything is read before the store or the device is touched, so a request that does not
    // read changes nothing.
    TRoomCard card;
    card.RegisterId = Root.RequireElement(1).Value();
    card.BuildingCode = Root.RequireElement(2).Value();
    card.FloorCode = Root.RequireElement(3).Value();
    card.RoomNo = Root.RequireElement(4).Value();
    card.GuestName = Root.RequireElement(5).Value();
    card.CheckInTime = platform::IncMinutes(
        platform::StrToWholeDateTime(Root.RequireElement(6).Value() + " " + Root.RequireElement(7).Value()),
        -std::int64_t{host::SysOption->DelayMinutes});
    card.CheckOutTime = platform::IncMinutes(
        platform::StrToWholeDateTime(Root.RequireElement(8).Value() + " " + Root.RequireElement(9).Value()),
        host::SysOption->DelayMinutes2);
    card.IsCopy = StrToBoolDefFalse(Root.RequireElement(10).Value());
    return IssueRoomCard(host::DoorlockDevice, card, CardNo);
}

bool TDoorlockMessageHandler::DoReadCard(std::int64_t &CardNo)
{
    std::lock_guard lock(host::DoorlockLock);
    return host::DoorlockDevice && host::DoorlockDevice->ReadCard(CardNo);
}

bool TDoorlockMessageHandler::DoEraseCard()
{
    std::lock_guard lock(host::DoorlockLock);
    return host::DoorlockDevice && host::DoorlockDevice->EraseCard();
}

void TDoorlockMessageHandler::SendResponse(platform::TConnection &Connection, const TResponse &Response)
{
    platform::SendReply(Connection, Response.ToXml());
}

} // namespace doorlock
