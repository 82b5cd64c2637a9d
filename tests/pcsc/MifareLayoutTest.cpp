// Sector and block to the card's block number, and the card type from the answer-to-reset.

#include "pcsc/MifareLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pcsc::TAddressCheck;
using pcsc::TCardType;

// One case for pcsc::BlockAddress. address is compared only when check is Ok, and the other rows
// put 0 there.
struct TAddressRow {
    const char *name;
    TCardType type;
    int sector;
    int block;
    TAddressCheck check;
    int address;
};

class BlockAddressTest : public ::testing::TestWithParam<TAddressRow> {};

// On a refusal the returned address is not looked at, so only the kind of refusal is pinned down.
TEST_P(BlockAddressTest, MapsOrRefuses)
{
    const TAddressRow &row = GetParam();
    const pcsc::TBlockAddress result = pcsc::BlockAddress(row.type, row.sector, row.block);
    EXPECT_EQ(result.check, row.check);
    if (row.check == TAddressCheck::Ok) {
        EXPECT_EQ(result.address, row.address);
    }
}

constexpr auto k1K = TCardType::Classic1K, k4K = TCardType::Classic4K, kUnknown = TCardType::Unknown;
constexpr auto kOk = TAddressCheck::Ok, kNone = TAddressCheck::NoSuchBlock, kTrailer = TAddressCheck::SectorTrailer;

// 1K sectors have 4 blocks, so sector 2 block 1 is 2 * 4 + 1 = 9. A 4K card keeps that up to
// sector 31 and then uses 16-block sectors from 128, so sector 35 block 14 is 128 + 3 * 16 + 14 =
// 190. Unknown cards expect the 4K mapping and still have their trailers refused. Other is refused
// as NotClassic whatever the address.
INSTANTIATE_TEST_SUITE_P(
    Cards, BlockAddressTest,
    ::testing::Values(
        TAddressRow{"OneK_Sector0Block1", k1K, 0, 1, kOk, 1}, TAddressRow{"OneK_Sector1Block0", k1K, 1, 0, kOk, 4},
        TAddressRow{"OneK_Sector2Block1", k1K, 2, 1, kOk, 9}, TAddressRow{"OneK_Sector15Block2", k1K, 15, 2, kOk, 62},
        TAddressRow{"OneK_ManufacturerBlock", k1K, 0, 0, TAddressCheck::ManufacturerBlock, 0},
        TAddressRow{"OneK_Sector0Trailer", k1K, 0, 3, kTrailer, 0},
        TAddressRow{"OneK_Sector15Trailer", k1K, 15, 3, kTrailer, 0}, TAddressRow{"OneK_Block4", k1K, 2, 4, kNone, 0},
        TAddressRow{"OneK_Sector16", k1K, 16, 0, kNone, 0},
        TAddressRow{"OneK_DefaultSettings16And4", k1K, 16, 4, kNone, 0},
        TAddressRow{"OneK_NegativeSector", k1K, -1, 0, kNone, 0},
        TAddressRow{"OneK_NegativeBlock", k1K, 1, -1, kNone, 0}, TAddressRow{"FourK_Sector2Block1", k4K, 2, 1, kOk, 9},
        TAddressRow{"FourK_Sector16Block0", k4K, 16, 0, kOk, 64},
        TAddressRow{"FourK_Sector31Block2", k4K, 31, 2, kOk, 126},
        TAddressRow{"FourK_Sector31Trailer", k4K, 31, 3, kTrailer, 0},
        TAddressRow{"FourK_Sector31Block4", k4K, 31, 4, kNone, 0},
        TAddressRow{"FourK_Sector32Block0", k4K, 32, 0, kOk, 128},
        TAddressRow{"FourK_Sector32Block3", k4K, 32, 3, kOk, 131},
        TAddressRow{"FourK_Sector35Block14", k4K, 35, 14, kOk, 190},
        TAddressRow{"FourK_Sector39Block14", k4K, 39, 14, kOk, 254},
        TAddressRow{"FourK_Sector32Trailer", k4K, 32, 15, kTrailer, 0},
        TAddressRow{"FourK_Sector39Trailer", k4K, 39, 15, kTrailer, 0},
        TAddressRow{"FourK_Sector32Block16", k4K, 32, 16, kNone, 0},
        TAddressRow{"FourK_Sector40", k4K, 40, 0, kNone, 0},
        TAddressRow{"FourK_DefaultSettings16And4", k4K, 16, 4, kNone, 0},
        TAddressRow{"FourK_ManufacturerBlock", k4K, 0, 0, TAddressCheck::ManufacturerBlock, 0},
        TAddressRow{"Unknown_LikeFourK", kUnknown, 35, 14, kOk, 190},
        TAddressRow{"Unknown_Trailer", kUnknown, 5, 3, kTrailer, 0},
        TAddressRow{"Other_Refused", TCardType::Other, 2, 1, TAddressCheck::NotClassic, 0}),
    [](const ::testing::TestParamInfo<TAddressRow> &row) { return std::string(row.param.name); });

// An answer-to-reset and the card type CardTypeFromAtr must give for it.
struct TAtrRow {
    const char *name;
    std::vector<std::uint8_t> atr;
    TCardType type;
};

class CardTypeFromAtrTest : public ::testing::TestWithParam<TAtrRow> {};

TEST_P(CardTypeFromAtrTest, NamesTheCard)
{
    const TAtrRow &row = GetParam();
    // The Empty row passes the data() of an empty vector with size 0, so the function must look at
    // no byte when the size is 0.
    EXPECT_EQ(pcsc::CardTypeFromAtr(row.atr.data(), row.atr.size()), row.type);
}

// The first three rows are what StorageCardAtr builds for 0x0001, 0x0002 and 0x0003, and only
// Classic 1K and 4K are named as Classic. OtherRid changes the 12th byte of the 1K row and must
// give Unknown. CutShort stops partway through the same prefix.
INSTANTIATE_TEST_SUITE_P(
    Atrs, CardTypeFromAtrTest,
    ::testing::Values(
        TAtrRow{"Classic1K",
                {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                 0x03, 0x06, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6A},
                TCardType::Classic1K},
        TAtrRow{"Classic4K",
                {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                 0x03, 0x06, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x69},
                TCardType::Classic4K},
        TAtrRow{"Ultralight",
                {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                 0x03, 0x06, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x68},
                TCardType::Other},
        TAtrRow{"OtherRid",
                {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                 0x03, 0x07, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6B},
                TCardType::Unknown},
        TAtrRow{"ContactCard", {0x3B, 0x95, 0x13, 0x81, 0x01, 0x80, 0x73, 0xFF, 0x01, 0x00, 0x0B}, TCardType::Unknown},
        TAtrRow{"NoHistoricalBytes", {0x3B, 0x80, 0x80, 0x01, 0x01}, TCardType::Unknown},
        TAtrRow{"CutShort", {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00}, TCardType::Unknown},
        TAtrRow{"Empty", {}, TCardType::Unknown}),
    [](const ::testing::TestParamInfo<TAtrRow> &row) { return std::string(row.param.name); });

} // namespace
