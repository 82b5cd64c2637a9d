#include "member/MemberMessageHandlerUnit.h"

#include "host/LogFileUnit.h"
#include "member/BaseMemberUnit.h"
#include "platform/StrToInt.h"

#include <mutex>

namespace member {

namespace {

void Log(const std::string &text)
{
    if (host::LogFile)
        host::LogFile->Write(text);
}

// Drops blanks and control characters at both ends.
std::string Trim(const std::string &text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

// An optional channel child: its whole number, -1 when it is missing or not a number.
std::int32_t ChannelOf(const platform::TXmlNode &Root, int index)
{
    const platform::TXmlNode child = Root.Element(index);
    return child.IsNull() ? -1 : platform::StrToIntDef(child.Value(), -1);
}

// Only the letters and digits of a card number read back.
std::string LettersAndDigits(const std::string &text)
{
    std::string result;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            result += c;
    return result;
}

} // namespace

std::string TResponse::ToXml() const
{
    using platform::XmlEscape;
    return "<DoorResponse><RequestID>" + XmlEscape(RequestID) + "</RequestID><ResultCode>" + XmlEscape(ResultCode) +
           "</ResultCode><ResultMessage>" + XmlEscape(ResultMessage) + "</ResultMessage><CardNo>" + XmlEscape(CardNo) +
           "</CardNo><ExpireDate>" + XmlEscape(ExpireDate) + "</ExpireDate><GuestName>" + XmlEscape(GuestName) +
           "</GuestName><Score>" + XmlEscape(Score) + "</Score><Password>" + XmlEscape(Password) +
           "</Password></DoorResponse>";
}

TMemberMessageHandler::TMemberMessageHandler(host::TInfoMemo *Memo) : InfoMemo(Memo) {}

void TMemberMessageHandler::HandleRequest(platform::TConnection &Connection, const std::string &RequestText)
{
    Log("收到消息: \r\n" + RequestText);

    platform::TXmlDocument document;
    TResponse response;
    document.ReadFromString(RequestText);
    const platform::TXmlNode root = document.Root();
    if (root.IsNull())
        throw platform::EXmlError("the request has no root element");
    const std::string type = Trim(root.AttributeByName("type"));

    if (type == "WriteMemberCard") {
        const std::string cardNo = root.RequireElement(1).Value();
        if (DoWriteMemberCard(root)) {
            response.ResultCode = "200";
            response.ResultMessage = "写卡成功";
            response.CardNo = cardNo;
            Log("写卡成功,卡号为:" + cardNo);
        } else {
            response.ResultCode = "500";
            response.ResultMessage = "写卡失败";
            response.CardNo = cardNo;
            Log("写卡失败,卡号为:" + cardNo);
        }
        SendResponse(Connection, response);
    } else if (type == "ReadMemberCard") {
        const bool readFlag = platform::StrToInt(root.RequireElement(1).Value()) == 1;
        const std::int32_t channel = ChannelOf(root, 2);
        std::string cardNo, password, expireDate, guestName, score;
        if (DoReadMemberCard(readFlag, cardNo, password, expireDate, guestName, score, channel)) {
            const std::string filtered = LettersAndDigits(cardNo);
            response.ResultCode = "200";
            response.ResultMessage = "读卡成功";
            response.CardNo = filtered;
            response.ExpireDate = expireDate;
            response.GuestName = guestName;
            response.Score = score;
            response.Password = password;
            Log("读卡成功，卡号为：" + filtered);
        } else {
            response.ResultCode = "500";
            response.ResultMessage = "读卡失败";
            Log("读卡失败");
        }
        SendResponse(Connection, response);
    }
}

bool TMemberMessageHandler::DoWriteMemberCard(const platform::TXmlNode &Root)
{
    Root.RequireElement(0); // must be there; its value is not used
    const std::string cardNo = Root.RequireElement(1).Value();
    const std::string extra1 = Root.RequireElement(2).Value();
    const std::string extra2 = Root.RequireElement(3).Value();
    const std::string extra3 = Root.RequireElement(4).Value();
    const std::int32_t channel = ChannelOf(Root, 5);

    std::lock_guard lock(host::MemberDeviceLock);
    if (!host::MemberDevice)
        return false;
    return host::MemberDevice->WriteCard(cardNo, extra1, extra2, extra3, channel);
}

bool TMemberMessageHandler::DoReadMemberCard(bool ReadFlag, std::string &CardNo, std::string &Password,
                                             std::string &ExpireDate, std::string &GuestName, std::string &Score,
                                             std::int32_t Channel)
{
    std::lock_guard lock(host::MemberDeviceLock);
    if (!host::MemberDevice)
        return false;
    return host::MemberDevice->ReadCard(ReadFlag, CardNo, Password, ExpireDate, GuestName, Score, Channel);
}

void TMemberMessageHandler::SendResponse(platform::TConnection &Connection, const TResponse &Response)
{
    platform::SendReply(Connection, Response.ToXml());
}

} // namespace member
