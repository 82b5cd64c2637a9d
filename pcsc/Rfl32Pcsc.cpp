// The card reader library over PC/SC: librfl32-pcsc.so with the three exports of the reader
// library, for the standard contactless readers that pcsc-lite serves (CCID driver), writing
// and reading MIFARE Classic cards. Put beside the program as librfl32.so.
//
// - OpenPort(port): -1 is the first reader pcscd lists, 0 to 5 the reader at that index. The
//   handle is 16 + port (15 to 21); 0 when pcscd does not answer or there is no such reader.
//   Opening a port that is open opens it afresh. ClosePort returns 0, or -1 for a handle that
//   is not open.
// - MwReadcard(handle, data, key, reply, sector, block, mode) connects to the card on the reader,
//   loads the key (FF 82), authenticates the block with key A (FF 86), then reads it (mode 0,
//   FF B0) or writes the 16 data bytes to it (mode 1, FF D6). A read also copies the block
//   into data. Sector trailers, the manufacturer block and blocks the card does not have are
//   refused before any command goes to the card (see MifareLayout.h).
// - Reply text (zero-terminated, at most 56 bytes): on success "551901", the sector as two hex
//   digits and the block's first four bytes as eight hex digits; on failure "551900", the sector,
//   a blank and the reason.
// - Results: 1 success; -1 handle not open; -2 address refused; -3 not a MIFARE Classic card;
//   -4 bad mode or missing buffer; -5 reply of the wrong length; a status word other than
//   90 00 as its value (63 00 is 25344); a PC/SC failure as its code (SCARD_E_NO_SMARTCARD,
//   0x8010000C, is -2146435060).
// Calls are serialised by one mutex.

#include "pcsc/MifareLayout.h"

#include <winscard.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kReplySize = 56;
constexpr std::int32_t kHandleBase = 16;
constexpr std::int32_t kOk = 1, kNotOpen = -1, kRefused = -2, kNotClassic = -3, kBadCall = -4, kBadLength = -5;
constexpr unsigned kStatusOk = 0x9000;
constexpr std::size_t kBlockSize = 16;
constexpr std::uint8_t kKeyA = 0x60;

struct TPort {
    SCARDCONTEXT context;
    std::string reader;
};

std::mutex lock;
std::map<std::int32_t, TPort> openPorts;

// The outcome of one step: the export's result and the text after "551900" and the sector.
struct TOutcome {
    std::int32_t result = kOk;
    std::string reason;
};

std::int32_t PcscResult(LONG rv)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rv));
}

TOutcome PcscFailure(const char *step, LONG rv)
{
    char text[kReplySize];
    std::snprintf(text, sizeof(text), "%s: %s 0x%08lX", step, pcsc_stringify_error(rv),
                  static_cast<unsigned long>(rv) & 0xFFFFFFFFUL);
    return {PcscResult(rv), text};
}

std::string Hex(const std::uint8_t *bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

void Reply(char *reply, bool ok, unsigned char sector, const std::string &rest)
{
    if (!reply)
        return;
    char text[kReplySize] = {};
    std::snprintf(text, sizeof(text), ok ? "551901%02X%s" : "551900%02X %s", sector, rest.c_str());
    std::memcpy(reply, text, kReplySize);
}

std::vector<std::string> ReaderNames(SCARDCONTEXT context)
{
    DWORD length = 0;
    if (SCardListReaders(context, nullptr, nullptr, &length) != SCARD_S_SUCCESS || length == 0)
        return {};
    std::vector<char> names(length);
    if (SCardListReaders(context, nullptr, names.data(), &length) != SCARD_S_SUCCESS)
        return {};
    std::vector<std::string> readers;
    for (const char *name = names.data(); name < names.data() + length && *name; name += std::strlen(name) + 1)
        readers.emplace_back(name);
    return readers;
}

void Release(std::int32_t handle)
{
    const auto found = openPorts.find(handle);
    if (found == openPorts.end())
        return;
    SCardReleaseContext(found->second.context);
    openPorts.erase(found);
}

// One connection to the card on a reader, inside a transaction so that no other program's
// commands come between the key, the authentication and the block.
class TCardSession {
  public:
    explicit TCardSession(const TPort &port)
    {
        DWORD protocol = 0;
        LONG rv = SCardConnect(port.context, port.reader.c_str(), SCARD_SHARE_SHARED,
                               SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card_, &protocol);
        if (rv != SCARD_S_SUCCESS) {
            outcome_ = PcscFailure("connect", rv);
            return;
        }
        connected_ = true;
        pci_ = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        rv = SCardBeginTransaction(card_);
        if (rv != SCARD_S_SUCCESS) {
            outcome_ = PcscFailure("transaction", rv);
            return;
        }
        inTransaction_ = true;
        DWORD readerLength = 0, state = 0, atrLength = MAX_ATR_SIZE;
        rv = SCardStatus(card_, nullptr, &readerLength, &state, &protocol, atr_, &atrLength);
        if (rv != SCARD_S_SUCCESS) {
            outcome_ = PcscFailure("status", rv);
            return;
        }
        atrLength_ = atrLength;
    }

    ~TCardSession()
    {
        if (inTransaction_)
            SCardEndTransaction(card_, SCARD_LEAVE_CARD);
        if (connected_)
            SCardDisconnect(card_, SCARD_LEAVE_CARD);
    }

    TCardSession(const TCardSession &) = delete;
    TCardSession &operator=(const TCardSession &) = delete;

    // How the connection went; result kOk when the card is ready for commands.
    const TOutcome &Outcome() const { return outcome_; }
    pcsc::TCardType CardType() const { return pcsc::CardTypeFromAtr(atr_, atrLength_); }

    // Sends one command; expects the status word 90 00 after exactly dataLength bytes, which go
    // into data.
    TOutcome Command(const char *step, const std::vector<std::uint8_t> &command, std::uint8_t *data = nullptr,
                     std::size_t dataLength = 0)
    {
        std::uint8_t response[258];
        DWORD length = sizeof(response);
        const LONG rv = SCardTransmit(card_, pci_, command.data(), command.size(), nullptr, response, &length);
        if (rv != SCARD_S_SUCCESS)
            return PcscFailure(step, rv);
        if (length < 2)
            return {kBadLength, std::string(step) + ": reply too short"};
        const unsigned status = response[length - 2] << 8 | response[length - 1];
        char text[kReplySize];
        if (status != kStatusOk) {
            std::snprintf(text, sizeof(text), "%s: SW=%04X", step, status);
            return {static_cast<std::int32_t>(status), text};
        }
        if (length != dataLength + 2) {
            std::snprintf(text, sizeof(text), "%s: %lu data bytes", step, static_cast<unsigned long>(length - 2));
            return {kBadLength, text};
        }
        if (data)
            std::memcpy(data, response, dataLength);
        return {};
    }

  private:
    SCARDHANDLE card_ = 0;
    const SCARD_IO_REQUEST *pci_ = nullptr;
    bool connected_ = false;
    bool inTransaction_ = false;
    std::uint8_t atr_[MAX_ATR_SIZE] = {};
    std::size_t atrLength_ = 0;
    TOutcome outcome_;
};

TOutcome Refusal(pcsc::TAddressCheck check)
{
    switch (check) {
    case pcsc::TAddressCheck::Ok:
        break;
    case pcsc::TAddressCheck::NoSuchBlock:
        return {kRefused, "no such block on this card"};
    case pcsc::TAddressCheck::SectorTrailer:
        return {kRefused, "sector trailer refused"};
    case pcsc::TAddressCheck::ManufacturerBlock:
        return {kRefused, "manufacturer block refused"};
    case pcsc::TAddressCheck::NotClassic:
        return {kNotClassic, "not a MIFARE Classic card"};
    }
    return {};
}

// Key, authentication, then the block itself: the first step that fails ends it.
TOutcome ReadOrWrite(TCardSession &card, std::uint8_t *data, const std::uint8_t *key, std::uint8_t address, bool write)
{
    std::vector<std::uint8_t> loadKey{0xFF, 0x82, 0x00, 0x00, 0x06};
    loadKey.insert(loadKey.end(), key, key + 6);
    TOutcome outcome = card.Command("load key", loadKey);
    ::explicit_bzero(loadKey.data(), loadKey.size());
    if (outcome.result != kOk)
        return outcome;

    outcome = card.Command("authenticate", {0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, address, kKeyA, 0x00});
    if (outcome.result != kOk)
        return outcome;

    if (!write)
        return card.Command("read", {0xFF, 0xB0, 0x00, address, kBlockSize}, data, kBlockSize);
    std::vector<std::uint8_t> update{0xFF, 0xD6, 0x00, address, kBlockSize};
    update.insert(update.end(), data, data + kBlockSize);
    return card.Command("write", update);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t OpenPort(std::int32_t port)
{
    if (port < -1 || port > 5)
        return 0;
    std::lock_guard guard(lock);
    const std::int32_t handle = kHandleBase + port;
    Release(handle);
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return 0;
    const std::vector<std::string> readers = ReaderNames(context);
    const std::size_t index = port < 0 ? 0 : static_cast<std::size_t>(port);
    if (index >= readers.size()) {
        SCardReleaseContext(context);
        return 0;
    }
    openPorts[handle] = {context, readers[index]};
    return handle;
}

__attribute__((visibility("default"))) std::int32_t ClosePort(std::int32_t handle)
{
    std::lock_guard guard(lock);
    if (!openPorts.count(handle))
        return -1;
    Release(handle);
    return 0;
}

__attribute__((visibility("default"))) std::int32_t MwReadcard(std::int32_t handle, unsigned char *data,
                                                               unsigned char *key, char *reply, unsigned char sector,
                                                               unsigned char block, unsigned char mode)
{
    std::lock_guard guard(lock);
    if (!data || !key || !reply || mode > 1) {
        Reply(reply, false, sector, "bad call");
        return kBadCall;
    }
    const auto port = openPorts.find(handle);
    if (port == openPorts.end()) {
        Reply(reply, false, sector, "reader not open");
        return kNotOpen;
    }

    TCardSession card(port->second);
    TOutcome outcome = card.Outcome();
    pcsc::TBlockAddress address{};
    if (outcome.result == kOk) {
        address = pcsc::BlockAddress(card.CardType(), sector, block);
        outcome = Refusal(address.check);
    }
    if (outcome.result == kOk)
        outcome = ReadOrWrite(card, data, key, address.address, mode == 1);

    if (outcome.result != kOk) {
        Reply(reply, false, sector, outcome.reason);
        return outcome.result;
    }
    Reply(reply, true, sector, Hex(data, 4));
    return kOk;
}

} // extern "C"
