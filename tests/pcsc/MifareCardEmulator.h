#pragma once
// An emulated MIFARE Classic card on pcsc-lite's virtual reader (vsmartcard-vpcd). It connects
// to the reader's TCP port and answers there as a contactless reader with the card on it would:
// Load Keys (FF 82), General Authenticate (FF 86) with key A or B checked against the sector
// trailer, Read Binary (FF B0) and Update Binary (FF D6) of the authenticated sector.
//
// The reader's messages are a 2-byte big-endian length and the message. A message of one byte
// is a control: 0 power off, 1 power on, 2 reset (none answered), 4 send the answer-to-reset;
// any other message is a command to answer.
//
// Thread rule: the methods may be called from any thread; one thread of its own serves the
// reader between Insert and Remove.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TMifareCardEmulator {
  public:
    using TBlock = std::array<std::uint8_t, 16>;
    using TKey = std::array<std::uint8_t, 6>;
    using TBytes = std::vector<std::uint8_t>;

    // The answer-to-reset of a contactless storage card with this card name (0x0001 MIFARE
    // Classic 1K, 0x0002 4K, 0x0003 Ultralight).
    static TBytes StorageCardAtr(std::uint16_t cardName);
    // An answer-to-reset that names no card type.
    static TBytes PlainAtr();

    // A blank card of 64 (1K) or 256 (4K) blocks: data blocks all zero, every sector with the
    // transport keys FF FF FF FF FF FF.
    TMifareCardEmulator(int blocks, TBytes atr);
    ~TMifareCardEmulator();
    TMifareCardEmulator(const TMifareCardEmulator &) = delete;
    TMifareCardEmulator &operator=(const TMifareCardEmulator &) = delete;

    // Puts the card on the virtual reader listening on this TCP port of the machine; false with
    // the reason when it cannot connect.
    bool Insert(int port, std::string &error);
    // Takes the card off the reader.
    void Remove();

    void SetKeyA(int sector, const TKey &key);
    TBlock Block(int address) const;
    void SetBlock(int address, const TBlock &data);
    // Every command received, in order (controls not included).
    std::vector<TBytes> Commands() const;

  private:
    void Serve(int socket);
    TBytes Answer(const TBytes &command);
    int SectorOf(int address) const;
    int TrailerOf(int sector) const;

    mutable std::mutex mutex_;
    std::vector<TBlock> blocks_;
    TBytes atr_;
    std::array<TKey, 2> loadedKeys_{};
    std::array<bool, 2> keyLoaded_{};
    int authenticatedSector_ = -1;
    std::vector<TBytes> commands_;
    int socket_ = -1;
    std::thread thread_;
};

} // namespace testing_support
