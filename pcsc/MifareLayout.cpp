#include "pcsc/MifareLayout.h"

namespace pcsc {

namespace {

constexpr std::uint8_t kStorageCardRid[] = {0xA0, 0x00, 0x00, 0x03, 0x06};
constexpr int kSmallSectors = 32;     // sectors of 4 blocks on a 4K card
constexpr int kSmallSectors1K = 16;   // all sectors of a 1K card
constexpr int kLargeSectorsEnd = 40;  // sectors 32-39 have 16 blocks
constexpr int kLargeSectorBase = 128; // the first block of sector 32

} // namespace

TCardType CardTypeFromAtr(const std::uint8_t *atr, std::size_t length)
{
    if (!atr || length < 2)
        return TCardType::Unknown;
    // Skip the interface bytes to reach the historical bytes.
    const std::size_t historicalCount = atr[1] & 0x0F;
    std::uint8_t indicator = atr[1];
    std::size_t i = 2;
    for (;;) {
        i += ((indicator >> 4) & 1) + ((indicator >> 5) & 1) + ((indicator >> 6) & 1);
        if (!(indicator & 0x80))
            break;
        if (i >= length)
            return TCardType::Unknown;
        indicator = atr[i++];
    }
    if (i + historicalCount > length || historicalCount < 11)
        return TCardType::Unknown;
    const std::uint8_t *historical = atr + i;
    // Category 80, then the application identifier (tag 4F) of a contactless storage card:
    // RID, standard byte, card name.
    if (historical[0] != 0x80 || historical[1] != 0x4F || historical[2] < 8)
        return TCardType::Unknown;
    for (std::size_t k = 0; k < sizeof(kStorageCardRid); ++k)
        if (historical[3 + k] != kStorageCardRid[k])
            return TCardType::Unknown;
    const int name = historical[9] << 8 | historical[10];
    if (name == 0x0001)
        return TCardType::Classic1K;
    if (name == 0x0002)
        return TCardType::Classic4K;
    return TCardType::Other;
}

TBlockAddress BlockAddress(TCardType type, int sector, int block)
{
    if (type == TCardType::Other)
        return {TAddressCheck::NotClassic, 0};
    const int sectors = type == TCardType::Classic1K ? kSmallSectors1K : kLargeSectorsEnd;
    if (sector < 0 || sector >= sectors || block < 0)
        return {TAddressCheck::NoSuchBlock, 0};
    const int blocks = sector < kSmallSectors ? 4 : 16;
    if (block >= blocks)
        return {TAddressCheck::NoSuchBlock, 0};
    if (block == blocks - 1)
        return {TAddressCheck::SectorTrailer, 0};
    if (sector == 0 && block == 0)
        return {TAddressCheck::ManufacturerBlock, 0};
    const int address =
        sector < kSmallSectors ? sector * 4 + block : kLargeSectorBase + (sector - kSmallSectors) * 16 + block;
    return {TAddressCheck::Ok, static_cast<std::uint8_t>(address)};
}

} // namespace pcsc
