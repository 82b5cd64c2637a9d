#include "member/VeliskMemberUnit.h"

#include "host/Globals.h"
#include "host/LogFileUnit.h"
#include "member/OptionUnit.h"
#include "member/RFL32.h"
#include "platform/StrToInt.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace member {

std::int32_t PortHandle = 0;

namespace {

constexpr std::size_t kReplySize = 56;
constexpr unsigned char kModeRead = 0;
constexpr unsigned char kModeWrite = 1;
const std::string kReadOk = "551901";

void Log(const std::string &text)
{
    if (host::LogFile)
        host::LogFile->Write(text);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The library's reply: the buffer up to its first zero byte.
std::string ReplyText(const char (&reply)[kReplySize])
{
    return std::string(reply, ::strnlen(reply, kReplySize));
}

// Characters 9 to 16 of the reply text, those of them that exist.
std::string ReplyCardNo(const std::string &reply)
{
    return reply.size() > 8 ? reply.substr(8, 8) : std::string();
}

} // namespace

std::uint8_t HexPairByte(const std::string &text, std::size_t index)
{
    const std::size_t start = 2 * index;
    if (start >= text.size())
        return 0xFF;
    const int high = HexDigit(text[start]);
    if (start + 1 == text.size())
        return high < 0 ? 0xFF : static_cast<std::uint8_t>(high);
    const int low = HexDigit(text[start + 1]);
    if (high < 0 || low < 0)
        return 0xFF;
    return static_cast<std::uint8_t>(high * 16 + low);
}

std::array<std::uint8_t, 16> CardDataBlock(const std::string &CardNo)
{
    const std::int64_t number = platform::StrToInt(CardNo);
    char digits[16];
    std::snprintf(digits, sizeof(digits), number < 0 ? "-%08lld" : "%08lld",
                  static_cast<long long>(number < 0 ? -number : number));
    std::array<std::uint8_t, 16> block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = HexPairByte(digits, i);
    return block;
}

std::array<std::uint8_t, 6> CardKey(const std::string &KeyText)
{
    std::array<std::uint8_t, 6> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = HexPairByte(KeyText, i);
    return key;
}

TVeliskMember::TVeliskMember(std::function<void()> showOptionDialog) : showOptionDialog_(std::move(showOptionDialog)) {}

void TVeliskMember::ShowOptionDialog()
{
    if (showOptionDialog_)
        showOptionDialog_();
}

bool TVeliskMember::OpenDevice()
{
    const std::string portName = host::Option->PortName;
    std::string error;
    const rfl32::TReaderLibrary *library = rfl32::ReaderLibrary(error);
    std::int32_t port = 0;
    if (!library) {
        Log(error);
        PortHandle = 0;
    } else if (!host::Option->GetPortNumber(port)) {
        // An unknown port name has no port number; the library is not asked to guess one.
        PortHandle = 0;
    } else {
        PortHandle = library->OpenPort(port);
    }
    if (PortHandle > 1) {
        Log("卡设备打开成功:" + portName);
        return true;
    }
    Log("卡设备打开失败:" + portName);
    return false;
}

bool TVeliskMember::CloseDevice()
{
    std::string error;
    if (const rfl32::TReaderLibrary *library = rfl32::ReaderLibrary(error))
        library->ClosePort(PortHandle);
    else
        Log(error);
    return true;
}

bool TVeliskMember::IsReady()
{
    return true;
}

bool TVeliskMember::WriteCard(const std::string &CardNo, const std::string &, const std::string &, const std::string &,
                              std::int32_t)
{
    std::string error;
    const rfl32::TReaderLibrary *library = rfl32::ReaderLibrary(error);
    if (!library) {
        Log(error);
        return false;
    }
    OpenDevice();
    bool result = false;
    try {
        std::array<std::uint8_t, 16> data = CardDataBlock(CardNo);
        std::array<std::uint8_t, 6> key = CardKey(host::Option->Password);
        char reply[kReplySize] = {};
        const std::int32_t r = library->MwReadcard(PortHandle, data.data(), key.data(), reply,
                                                   static_cast<unsigned char>(host::Option->Len),
                                                   static_cast<unsigned char>(host::Option->Block), kModeWrite);
        if (r == 1) {
            Log("写卡成功, 卡号CardNo=" + ReplyCardNo(ReplyText(reply)));
            result = true;
        } else {
            Log("写卡失败, r=" + std::to_string(r));
        }
    } catch (const std::exception &e) {
        Log(e.what());
        result = false;
    }
    CloseDevice();
    return result;
}

bool TVeliskMember::ReadCard(bool, std::string &CardNo, std::string &, std::string &, std::string &, std::string &,
                             std::int32_t)
{
    std::string error;
    const rfl32::TReaderLibrary *library = rfl32::ReaderLibrary(error);
    if (!library) {
        Log(error);
        return false;
    }
    OpenDevice();
    bool result = false;
    try {
        std::array<std::uint8_t, 16> data{};
        std::array<std::uint8_t, 6> key = CardKey(host::Option->Password);
        char reply[kReplySize] = {};
        const std::int32_t r = library->MwReadcard(PortHandle, data.data(), key.data(), reply,
                                                   static_cast<unsigned char>(host::Option->Len),
                                                   static_cast<unsigned char>(host::Option->Block), kModeRead);
        const std::string text = ReplyText(reply);
        if (text.compare(0, kReadOk.size(), kReadOk) == 0) {
            CardNo = ReplyCardNo(text);
            Log("读卡成功: CardNo=" + CardNo);
            result = true;
        } else {
            Log("读卡失败:" + std::to_string(r));
        }
    } catch (const std::exception &e) {
        Log(e.what());
        result = false;
    }
    CloseDevice();
    return result;
}

} // namespace member
