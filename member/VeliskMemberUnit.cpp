/*
 * Implements the member device over the vendor reader library: each write or read opens the port,
 * runs one MwReadcard and closes it again. WriteCard and ReadCard differ only in the mode, the
 * block they send and how their Outcome callback judges the result. The port handle is the state
 * that OpenDevice leaves for MwReadcard and CloseDevice. The free helpers turn the card number and
 * the key text into the byte arrays the library takes.
 */
#include "member/VeliskMemberUnit.h"

#include "common/LogFileUnit.h"
#include "member/OptionUnit.h"
#include "member/RFL32.h"
#include "platform/ExeDir.h"
#include "platform/StrToInt.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

namespace member {

namespace {

// Matches the 56-byte reply buffer the library fills.
constexpr std::size_t kReplySize = 56;
constexpr unsigned char kModeRead = 0;
constexpr unsigned char kModeWrite = 1;
const std::string kReadOk = "551901";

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
    // strnlen stops at 56 when the library leaves no zero byte, so the text never runs past the
    // buffer.
    return std::string(reply, ::strnlen(reply, kReplySize));
}

// Characters 9 to 16 of the reply text, those of them that exist.
std::string ReplyCardNo(const std::string &reply)
{
    // Skips eight characters, so the reply "5519010400001234" gives "00001234"; a reply of 9 to 15
    // characters gives what is left.
    return reply.size() > 8 ? reply.substr(8, 8) : std::string();
}

} // namespace

std::uint8_t HexPairByte(const std::string &text, std::size_t index)
{
    const std::size_t start = 2 * index;
    if (start >= text.size())
        return 0xFF;
    const int high = HexDigit(text[start]);
    // An odd final character stands alone, so "A" at index 0 gives 0x0A.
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
    // For example, "1234" gives "00001234", so the block starts 00 00 12 34 and the other twelve
    // bytes are 0xFF. "-5" gives "-00000005": its first pair holds '-' and becomes 0xFF, and its
    // lone last digit gives 0x05.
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
    // The default key "FFFFFFFFFFFF" gives six 0xFF bytes, and a shorter text fills the rest with
    // 0xFF.
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = HexPairByte(KeyText, i);
    return key;
}

TVeliskMember::TVeliskMember(TOption &Option, host::TLogFile &Log, std::function<void()> ShowOptionDialog)
    : option_(Option), log_(Log), showOptionDialog_(std::move(ShowOptionDialog)),
      directory_(platform::ExecutableDirectory())
{
}

void TVeliskMember::ShowOptionDialog()
{
    if (showOptionDialog_)
        showOptionDialog_();
}

bool TVeliskMember::OpenDevice()
{
    const std::string portName = option_.PortName;
    const rfl32::TReaderLibrary *library = rfl32::ReaderLibrary(directory_, log_);
    const std::optional<std::int32_t> port = option_.GetPortNumber();
    // An unknown port name has no port number; the library is not asked to guess one.
    portHandle_ = library && port ? library->OpenPort(*port) : 0;
    if (portHandle_ > 1) {
        log_.Write("卡设备打开成功:" + portName);
        return true;
    }
    log_.Write("卡设备打开失败:" + portName);
    return false;
}

bool TVeliskMember::CloseDevice()
{
    if (const rfl32::TReaderLibrary *library = rfl32::ReaderLibrary(directory_, log_))
        library->ClosePort(portHandle_);
    return true;
}

bool TVeliskMember::IsReady()
{
    return true;
}

bool TVeliskMember::WriteCard(const std::string &CardNo, const std::string &, const std::string &, const std::string &,
                              std::int32_t)
{
    // Only CardNo is used; the extra fields and the channel are not passed to the library. Only a
    // result of exactly 1 counts as written.
    return CardOperation(
        kModeWrite, [&] { return CardDataBlock(CardNo); },
        [&](std::int32_t result, const std::string &reply) {
            if (result != 1) {
                log_.Write("写卡失败, r=" + std::to_string(result));
                return false;
            }
            log_.Write("写卡成功, 卡号CardNo=" + ReplyCardNo(reply));
            return true;
        });
}

bool TVeliskMember::ReadCard(bool, std::string &CardNo, std::string &, std::string &, std::string &, std::string &,
                             std::int32_t)
{
    // Sends an all-zero block and judges success by the reply prefix, not the result. Only CardNo
    // is filled; the other outputs are left untouched.
    return CardOperation(
        kModeRead, [] { return std::array<std::uint8_t, 16>{}; },
        [&](std::int32_t result, const std::string &reply) {
            if (reply.compare(0, kReadOk.size(), kReadOk) != 0) {
                log_.Write("读卡失败:" + std::to_string(result));
                return false;
            }
            CardNo = ReplyCardNo(reply);
            log_.Write("读卡成功: CardNo=" + CardNo);
            return true;
        });
}

bool TVeliskMember::CardOperation(unsigned char Mode, const std::function<std::array<std::uint8_t, 16>()> &Data,
                                  const std::function<bool(std::int32_t Result, const std::string &Reply)> &Outcome)
{
    const rfl32::TReaderLibrary *library = rfl32::ReaderLibrary(directory_, log_);
    if (!library)
        return false;
    OpenDevice(); // a failed open still goes on with the handle it left
    bool result = false;
    try {
        // Data() runs inside the try, so a card number that does not convert is logged and fails
        // the operation, and the port is still closed below.
        std::array<std::uint8_t, 16> data = Data();
        std::array<std::uint8_t, 6> key = CardKey(option_.Password);
        char reply[kReplySize] = {};
        const std::int32_t r =
            library->MwReadcard(portHandle_, data.data(), key.data(), reply, static_cast<unsigned char>(option_.Len),
                                static_cast<unsigned char>(option_.Block), Mode);
        result = Outcome(r, ReplyText(reply));
    } catch (const std::exception &e) {
        log_.Write(e.what());
        result = false;
    }
    CloseDevice();
    return result;
}

} // namespace member
