#pragma once
// Where a sector and block of a MIFARE Classic card lie, and which blocks may be read or written.
//
//   1K: sectors 0-15 of 4 blocks; address = sector * 4 + block.
//   4K: sectors 0-31 of 4 blocks as on 1K, then sectors 32-39 of 16 blocks;
//       address = 128 + (sector - 32) * 16 + block.
// The last block of every sector is its trailer (keys and access bits); block 0 of sector 0 is
// the manufacturer block. Neither is ever read or written here.

#include <cstddef>
#include <cstdint>

namespace pcsc {

enum class TCardType {
    Classic1K,
    Classic4K,
    // The answer-to-reset does not name the card: the 4K layout is used, whose first 16 sectors
    // are those of a 1K card, and the card itself refuses blocks it does not have.
    Unknown,
    // A contactless storage card of another family (Ultralight, DESFire ...): never touched.
    Other,
};

// The card type named by a contactless storage card's answer-to-reset (the RID A0 00 00 03 06
// with the card name 00 01 for 1K or 00 02 for 4K); Unknown for any other form of answer.
TCardType CardTypeFromAtr(const std::uint8_t *atr, std::size_t length);

enum class TAddressCheck {
    Ok,
    NoSuchBlock,       // the sector or the block does not exist on this card type
    SectorTrailer,     // the sector's keys and access bits
    ManufacturerBlock, // sector 0, block 0
    NotClassic,        // the card is not a MIFARE Classic card
};

struct TBlockAddress {
    TAddressCheck check;
    std::uint8_t address; // the card's block number; meaningful only when check is Ok
};

// The block number of Sector/Block on a card of this type, or why it may not be used.
TBlockAddress BlockAddress(TCardType type, int sector, int block);

} // namespace pcsc
