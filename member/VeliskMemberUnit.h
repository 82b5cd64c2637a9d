#pragma once
#include "member/BaseMemberUnit.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace host {
class TLogFile;
}

namespace member {

class TOption;

// The card-reader member device: keeps a member's card number as packed BCD in one 16-byte block
// of the card, through the reader library in the program's directory, with port, sector, block and
// key taken from the settings at every operation. Failures are logged and answered with false,
// never thrown.
// Thread rule: callers reach it only through its host::TDeviceMonitor, one call at a time.
class TVeliskMember : public TBaseMember {
  public:
    // ShowOptionDialog runs the settings dialog (the forms layer supplies it).
    TVeliskMember(TOption &Option, host::TLogFile &Log, std::function<void()> ShowOptionDialog);

    void ShowOptionDialog() override;
    bool OpenDevice() override;
    bool CloseDevice() override;
    bool IsReady() override;
    bool WriteCard(const std::string &CardNo, const std::string &Extra1, const std::string &Extra2,
                   const std::string &Extra3, std::int32_t Channel) override;
    bool ReadCard(bool ReadFlag, std::string &CardNo, std::string &Password, std::string &ExpireDate,
                  std::string &GuestName, std::string &Score, std::int32_t Channel) override;

    // The value the last OpenPort returned: 0 before the first open, and after an open refused
    // for an unknown port name. The one reader handle; CloseDevice does not reset it.
    std::int32_t PortHandle() const { return portHandle_; }

  private:
    // One card operation: open the reader, one MwReadcard in Mode on the settings' sector and block
    // with their key, close the reader. Data gives the block to send; Outcome logs and judges the
    // library's result and reply text. What either throws is logged and fails the operation.
    bool CardOperation(unsigned char Mode, const std::function<std::array<std::uint8_t, 16>()> &Data,
                       const std::function<bool(std::int32_t Result, const std::string &Reply)> &Outcome);

    TOption &option_;
    host::TLogFile &log_;
    std::function<void()> showOptionDialog_;
    const std::string directory_; // where the reader library lies
    std::int32_t portHandle_ = 0;
};

// Byte i is made from characters 2i and 2i+1 of text read as hexadecimal; a missing or
// non-hexadecimal pair gives 0xFF, a single last character its own value.
std::uint8_t HexPairByte(const std::string &text, std::size_t index);

// The card's data block: CardNo as a 32-bit whole number in decimal with at least eight digits,
// as hex pairs (0xFF past its end). Throws platform::EConvertError for any other text.
std::array<std::uint8_t, 16> CardDataBlock(const std::string &CardNo);

// The sector key: the first six hex pairs of the key text.
std::array<std::uint8_t, 6> CardKey(const std::string &KeyText);

} // namespace member
