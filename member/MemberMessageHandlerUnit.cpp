/*
 * Turns one XML request into a card write or read on the member device and answers with a
 * DoorResponse document. HandleRequest parses the text and picks WriteMemberCard or ReadMemberCard
 * by the root's trimmed type attribute. Each of those reads its fields from the root's children by
 * position, calls the device through the monitor and builds a TResponse, whose ToXml text becomes
 * the reply.
 */
#include "member/MemberMessageHandlerUnit.h"

#include "common/LogFileUnit.h"
#include "common/TrimBlanks.h"
#include "member/BaseMemberUnit.h"
#include "platform/StrToInt.h"

#include <cstdint>

namespace member {

namespace {

// An optional channel child: its whole number, -1 when it is missing or not a number.
std::int32_t ChannelOf(const platform::TXmlNode &Root, int index)
{
    const platform::TXmlNode child = Root.Element(index);
    // A child with the value 7 gives 7, while "abc" or no child at that index gives -1.
    return child.IsNull() ? -1 : platform::StrToIntDef(child.Value(), -1);
}

// Only the letters and digits of a card number read back.
std::string LettersAndDigits(const std::string &text)
{
    // For example, " 0000-1234\r" becomes "00001234".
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

TMemberMessageHandler::TMemberMessageHandler(host::TLogFile &Log, host::TDeviceMonitor<TBaseMember> &Device)
    : log_(Log), device_(Device)
{
}

void TMemberMessageHandler::HandleRequest(platform::TConnection &Connection, const std::string &RequestText)
{
    // The request is logged before parsing, so even a request that fails to parse leaves its text
    // in the log.
    log_.Write("收到消息: \r\n" + RequestText);

    platform::TXmlDocument document;
    document.ReadFromString(RequestText);
    const platform::TXmlNode root = document.Root();
    if (root.IsNull())
        throw platform::EXmlError("the request has no root element");
    // Trimming lets a type attribute with surrounding blanks still match; a type that matches
    // neither branch sends nothing back.
    const std::string type = host::TrimBlanks(root.AttributeByName("type"));

    if (type == "WriteMemberCard")
        platform::SendReply(Connection, WriteMemberCard(root).ToXml());
    else if (type == "ReadMemberCard")
        platform::SendReply(Connection, ReadMemberCard(root).ToXml());
}

TResponse TMemberMessageHandler::WriteMemberCard(const platform::TXmlNode &Root)
{
    Root.RequireElement(0); // must be there; its value is not used
    const std::string cardNo = Root.RequireElement(1).Value();
    const std::string extra1 = Root.RequireElement(2).Value();
    const std::string extra2 = Root.RequireElement(3).Value();
    const std::string extra3 = Root.RequireElement(4).Value();
    const std::int32_t channel = ChannelOf(Root, 5);

    // A null device pointer counts as a failed write and no call is made; the reply carries CardNo
    // in both outcomes.
    const bool written = device_.Use(
        [&](TBaseMember *device) { return device && device->WriteCard(cardNo, extra1, extra2, extra3, channel); });
    TResponse response;
    response.CardNo = cardNo;
    if (written) {
        response.ResultCode = "200";
        response.ResultMessage = "写卡成功";
        log_.Write("写卡成功,卡号为:" + cardNo);
    } else {
        response.ResultCode = "500";
        response.ResultMessage = "写卡失败";
        log_.Write("写卡失败,卡号为:" + cardNo);
    }
    return response;
}

TResponse TMemberMessageHandler::ReadMemberCard(const platform::TXmlNode &Root)
{
    // Any value other than the whole number 1 makes the flag false.
    const bool readFlag = platform::StrToInt(Root.RequireElement(1).Value()) == 1;
    const std::int32_t channel = ChannelOf(Root, 2);

    // The device fills the fields it knows of; they go out only when the read succeeds.
    TResponse read;
    const bool done = device_.Use([&](TBaseMember *device) {
        return device && device->ReadCard(readFlag, read.CardNo, read.Password, read.ExpireDate, read.GuestName,
                                          read.Score, channel);
    });
    TResponse response;
    if (done) {
        // Copying the whole read record carries the device's password, expiry date, guest name and
        // score into the reply; on failure all of these stay empty, and so does CardNo.
        response = read;
        response.ResultCode = "200";
        response.ResultMessage = "读卡成功";
        // Only the card number is reduced to letters and digits, both in the reply and in the log.
        response.CardNo = LettersAndDigits(read.CardNo);
        log_.Write("读卡成功，卡号为：" + response.CardNo);
    } else {
        response.ResultCode = "500";
        response.ResultMessage = "读卡失败";
        log_.Write("读卡失败");
    }
    return response;
}

} // namespace member
