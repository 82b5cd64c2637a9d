// librfl32-pcsc.so on pcsc-lite's virtual readers, an emulated MIFARE Classic card on the first:
// the exports loaded as the program loads them, the commands the card receives, the replies.

#include "member/RFL32.h"
#include "tests/pcsc/MifareCardEmulator.h"
#include "tests/pcsc/VirtualReader.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>

using namespace testing_support;

namespace {

using TBytes = TMifareCardEmulator::TBytes;
using TBlock = TMifareCardEmulator::TBlock;

constexpr int k1K = 64, k4K = 256;
// The PC/SC code for a reader with no card, which MwReadcard returns unchanged.
constexpr std::int32_t kNoCard = static_cast<std::int32_t>(0x8010000CU); // SCARD_E_NO_SMARTCARD
// The emulator's kAuthenticationFailed status word 63 00 as a number, which MwReadcard returns
// when the card refuses the key.
constexpr std::int32_t kAuthenticationFailed = 0x6300;
const TMifareCardEmulator::TKey kTransportKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const TMifareCardEmulator::TKey kHotelKey{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
// Default data for Write, compared afterwards with the emulated block.
const TBlock kCardData{0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Loaded once and kept, as the program keeps it.
const member::rfl32::TReaderLibrary *Library()
{
    // A function-local static is set up once even across threads. The handle is never closed, and
    // a failed load is kept as nullptr, so each later test fails in SetUp the same way.
    static const member::rfl32::TReaderLibrary *library = []() -> const member::rfl32::TReaderLibrary * {
        void *handle = ::dlopen(RFL32_PCSC_LIB, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        // static so that the pointer returned stays valid after the lambda returns.
        static member::rfl32::TReaderLibrary exports{
            reinterpret_cast<member::rfl32::TOpenPort>(::dlsym(handle, "OpenPort")),
            reinterpret_cast<member::rfl32::TClosePort>(::dlsym(handle, "ClosePort")),
            reinterpret_cast<member::rfl32::TMwReadcard>(::dlsym(handle, "MwReadcard"))};
        // All three exports must resolve, because the tests call each one without checking.
        return exports.OpenPort && exports.ClosePort && exports.MwReadcard ? &exports : nullptr;
    }();
    return library;
}

// One MwReadcard call: its return value, the reply text, and the block buffer after the call (the
// data written, or the data read).
struct TCall {
    std::int32_t result;
    std::string reply;
    TBlock data;
};

class Rfl32PcscTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        lib = Library();
        // Checked before the reader starts, so a missing library fails rather than being skipped.
        ASSERT_NE(lib, nullptr) << "cannot load " << RFL32_PCSC_LIB << " with its three exports";
        std::string reason;
        switch (reader.Start(reason)) {
        case TVirtualReader::TStart::Started:
            break;
        case TVirtualReader::TStart::Unavailable:
            // GTEST_SKIP and FAIL return from SetUp, so neither case falls through into the next.
            GTEST_SKIP() << "pcsc-lite's virtual reader cannot be started here: " << reason;
        case TVirtualReader::TStart::Failed:
            FAIL() << reason;
        }
    }

    void TearDown() override
    {
        // OpenPortTakesTheReaderAtItsIndex gives handles 15, 16 and 17 for ports -1, 0 and 1.
        // Closing each handle in this range frees any a test left open; the -1 returned for one
        // not open is ignored.
        for (std::int32_t handle = 15; lib && handle <= 21; ++handle)
            lib->ClosePort(handle);
    }

    // Puts a card on the first reader and waits until pcscd has seen it.
    TMifareCardEmulator &PutCard(int blocks, const TBytes &atr)
    {
        // Assigning a new emulator destroys the previous one, whose destructor takes it off the
        // reader.
        card = std::make_unique<TMifareCardEmulator>(blocks, atr);
        std::string error;
        // EXPECT rather than ASSERT, so the reference is still returned when the insert fails and
        // the test goes on to report how the calls fail.
        EXPECT_TRUE(card->Insert(reader.CardPort(0), error)) << error;
        EXPECT_TRUE(reader.WaitForCard(0, true)) << "pcscd does not see the card:\n" << reader.Log();
        return *card;
    }

    TCall Call(std::int32_t handle, int sector, int block, int mode, const TBytes &key, const TBlock &data = {})
    {
        TCall call{0, {}, data};
        // MwReadcard takes a non-const key pointer, so it gets a copy and the caller's key is left
        // as it was.
        TBytes keyBytes = key;
        // Zero-filled, and read back with strnlen, so a reply that fills all 56 bytes without a
        // terminator is still cut at the buffer's end.
        char reply[56];
        std::memset(reply, 0, sizeof(reply));
        call.result =
            lib->MwReadcard(handle, call.data.data(), keyBytes.data(), reply, static_cast<unsigned char>(sector),
                            static_cast<unsigned char>(block), static_cast<unsigned char>(mode));
        call.reply.assign(reply, ::strnlen(reply, sizeof(reply)));
        return call;
    }

    TCall Write(int sector, int block, const TBytes &key, const TBlock &data = kCardData)
    {
        // Port -1 takes handle 15; it is not closed here, and TearDown closes it. Mode 1 writes
        // and mode 0 reads.
        return Call(lib->OpenPort(-1), sector, block, 1, key, data);
    }

    TCall Read(int sector, int block, const TBytes &key) { return Call(lib->OpenPort(-1), sector, block, 0, key); }

    const member::rfl32::TReaderLibrary *lib = nullptr;
    TVirtualReader reader;
    std::unique_ptr<TMifareCardEmulator> card;
};

const TBytes kFF(kTransportKey.begin(), kTransportKey.end());
const TBytes kA0(kHotelKey.begin(), kHotelKey.end());

TEST_F(Rfl32PcscTest, OpenPortTakesTheReaderAtItsIndex)
{
    const struct {
        std::int32_t port;
        std::int32_t handle;
    } rows[] = {{-1, 15}, {0, 16}, {1, 17}, {2, 0}, {5, 0}, {6, 0}, {-2, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE("port " + std::to_string(row.port));
        EXPECT_EQ(lib->OpenPort(row.port), row.handle);
    }
    // A handle closes once: the second close and closing 0 both give -1.
    EXPECT_EQ(lib->ClosePort(16), 0);
    EXPECT_EQ(lib->ClosePort(16), -1);
    EXPECT_EQ(lib->ClosePort(0), -1);
}

TEST_F(Rfl32PcscTest, WrittenBlockReadsBackWithTheStandardCommands)
{
    TMifareCardEmulator &emulated = PutCard(k1K, TMifareCardEmulator::StorageCardAtr(0x0001));

    // Sector 2, block 1 is block 9 of a 1K card.
    const TCall written = Write(2, 1, kFF);
    EXPECT_EQ(written.result, 1);
    EXPECT_EQ(written.reply, "5519010212345678");
    EXPECT_EQ(emulated.Block(9), kCardData);

    const TCall read = Read(2, 1, kFF);
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.reply, "5519010212345678");
    EXPECT_EQ(read.data, kCardData);

    // Each call sends Load Keys into slot 0, authenticates block 9 with key A, then does Update
    // Binary with 16 bytes or Read Binary of 16 bytes.
    TBytes update{0xFF, 0xD6, 0x00, 0x09, 0x10};
    update.insert(update.end(), kCardData.begin(), kCardData.end());
    const TBytes loadKey{0xFF, 0x82, 0x00, 0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const TBytes authenticate{0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, 0x09, 0x60, 0x00};
    EXPECT_EQ(
        emulated.Commands(),
        (std::vector<TBytes>{loadKey, authenticate, update, loadKey, authenticate, {0xFF, 0xB0, 0x00, 0x09, 0x10}}));
}

TEST_F(Rfl32PcscTest, EachSectorOpensWithItsOwnKeyA)
{
    TMifareCardEmulator &emulated = PutCard(k1K, TMifareCardEmulator::StorageCardAtr(0x0001));
    // Only sector 2's key A changes; every other trailer keeps the transport key.
    emulated.SetKeyA(2, kHotelKey);

    const TCall wrongKey = Write(2, 1, kFF);
    EXPECT_EQ(wrongKey.result, kAuthenticationFailed);
    EXPECT_EQ(wrongKey.reply, "55190002 authenticate: SW=6300");
    // The failed authentication stops the write, so block 9 stays all zero.
    EXPECT_EQ(emulated.Block(9), TBlock{});
    const TCall wrongRead = Read(2, 1, kFF);
    EXPECT_EQ(wrongRead.result, kAuthenticationFailed);
    EXPECT_EQ(wrongRead.reply, "55190002 authenticate: SW=6300");

    EXPECT_EQ(Write(2, 1, kA0).result, 1);
    EXPECT_EQ(emulated.Block(9), kCardData);
    EXPECT_EQ(Write(3, 0, kFF).result, 1) << "sector 3 keeps the transport key";
    EXPECT_EQ(Write(3, 0, kA0).result, kAuthenticationFailed);
}

struct TRefusal {
    int sector;
    int block;
    std::int32_t result;
    const char *reply;
};

TEST_F(Rfl32PcscTest, OneKCardRefusesMissingBlocksTrailersAndTheManufacturerBlock)
{
    // Each row is tried as a read and as a write. The library refuses each one with -2 before any
    // APDU, so the card logs nothing.
    TMifareCardEmulator &emulated = PutCard(k1K, TMifareCardEmulator::StorageCardAtr(0x0001));
    const TRefusal rows[] = {
        {0, 0, -2, "55190000 manufacturer block refused"},  {0, 3, -2, "55190000 sector trailer refused"},
        {15, 3, -2, "5519000F sector trailer refused"},     {2, 4, -2, "55190002 no such block on this card"},
        {16, 0, -2, "55190010 no such block on this card"}, {16, 4, -2, "55190010 no such block on this card"},
    };
    for (const TRefusal &row : rows) {
        SCOPED_TRACE("sector " + std::to_string(row.sector) + " block " + std::to_string(row.block));
        for (int mode = 0; mode <= 1; ++mode) {
            const TCall call = Call(lib->OpenPort(-1), row.sector, row.block, mode, kFF, kCardData);
            EXPECT_EQ(call.result, row.result);
            EXPECT_EQ(call.reply, row.reply);
        }
    }
    EXPECT_TRUE(emulated.Commands().empty()) << "a refused address reached the card";
    // Byte 6 of block 3 is FF in the blank card's trailer and stays FF because nothing was written
    // to it.
    EXPECT_EQ(emulated.Block(3)[6], 0xFF) << "the trailer of sector 0 changed";
}

TEST_F(Rfl32PcscTest, FourKCardHasSixteenBlockSectorsFromSector32)
{
    TMifareCardEmulator &emulated = PutCard(k4K, TMifareCardEmulator::StorageCardAtr(0x0002));
    const struct {
        int sector;
        int block;
        int address;
    } places[] = {{16, 0, 64}, {31, 2, 126}, {32, 0, 128}, {35, 14, 190}, {39, 14, 254}};
    for (const auto &place : places) {
        SCOPED_TRACE("sector " + std::to_string(place.sector) + " block " + std::to_string(place.block));
        TBlock data = kCardData;
        data[0] = static_cast<std::uint8_t>(place.address);
        EXPECT_EQ(Write(place.sector, place.block, kFF, data).result, 1);
        EXPECT_EQ(emulated.Block(place.address), data);
        EXPECT_EQ(Read(place.sector, place.block, kFF).data, data);
    }
    const std::size_t commands = emulated.Commands().size();
    // Block 3 of a 16-block sector is a data block and is written. Its three commands (load,
    // authenticate, update) are the only new ones; the four refused rows add none.
    const TRefusal rows[] = {{31, 3, -2, "5519001F sector trailer refused"},
                             {32, 3, 1, nullptr},
                             {39, 15, -2, "55190027 sector trailer refused"},
                             {32, 16, -2, "55190020 no such block on this card"},
                             {40, 0, -2, "55190028 no such block on this card"}};
    for (const TRefusal &row : rows) {
        SCOPED_TRACE("sector " + std::to_string(row.sector) + " block " + std::to_string(row.block));
        const TCall call = Write(row.sector, row.block, kFF);
        EXPECT_EQ(call.result, row.result);
        if (row.reply) {
            EXPECT_EQ(call.reply, row.reply);
        }
    }
    EXPECT_EQ(emulated.Commands().size(), commands + 3) << "only the data block 3 of sector 32 reaches the card";
    EXPECT_EQ(emulated.Block(131), kCardData);
}

TEST_F(Rfl32PcscTest, CardOfAnotherFamilyIsNeverTouched)
{
    // The card name 0x0003 is reported as Other, so the library refuses with -3 before sending
    // anything.
    TMifareCardEmulator &emulated = PutCard(k1K, TMifareCardEmulator::StorageCardAtr(0x0003)); // Ultralight
    const TCall call = Write(2, 1, kFF);
    EXPECT_EQ(call.result, -3);
    EXPECT_EQ(call.reply, "55190002 not a MIFARE Classic card");
    EXPECT_TRUE(emulated.Commands().empty());
}

TEST_F(Rfl32PcscTest, UnnamedCardIsTriedWithTheFourKLayout)
{
    // The plain answer-to-reset names no type, so the library uses the 4K mapping on a card that
    // has only 64 blocks.
    TMifareCardEmulator &emulated = PutCard(k1K, TMifareCardEmulator::PlainAtr());
    EXPECT_EQ(Write(2, 1, kFF).result, 1);
    EXPECT_EQ(emulated.Block(9), kCardData);
    EXPECT_EQ(Write(2, 3, kFF).result, -2) << "trailers are refused on any card";
    // Sector 32 block 0 maps to block 128. The emulator fails authentication for any block at or
    // past its 64 blocks, so the call returns 0x6300.
    const TCall beyond = Write(32, 0, kFF);
    EXPECT_EQ(beyond.result, kAuthenticationFailed) << "the 1K card itself has no block 128";
    EXPECT_EQ(beyond.reply, "55190020 authenticate: SW=6300");
}

TEST_F(Rfl32PcscTest, ReaderWithoutACardFailsWithThePcscCode)
{
    // Port 1 is the second virtual reader, where no card is ever put.
    const TCall empty = Call(lib->OpenPort(1), 2, 1, 1, kFF, kCardData);
    EXPECT_EQ(empty.result, kNoCard);
    EXPECT_EQ(empty.reply.substr(0, 17), "55190002 connect:");
    EXPECT_NE(empty.reply.find("0x8010000C"), std::string::npos) << empty.reply;

    PutCard(k1K, TMifareCardEmulator::StorageCardAtr(0x0001));
    EXPECT_EQ(Write(2, 1, kFF).result, 1);
    // After the card leaves, the same call returns the PC/SC no-card code again.
    card->Remove();
    ASSERT_TRUE(reader.WaitForCard(0, false));
    EXPECT_EQ(Write(2, 1, kFF).result, kNoCard);
}

TEST_F(Rfl32PcscTest, ClosedHandleAndBadCallsFailWithoutTouchingTheCard)
{
    TMifareCardEmulator &emulated = PutCard(k1K, TMifareCardEmulator::StorageCardAtr(0x0001));
    const std::int32_t handle = lib->OpenPort(0);
    // Mode 2 is neither read (0) nor write (1); this and the null data and reply pointers each
    // give -4.
    EXPECT_EQ(Call(handle, 2, 1, 2, kFF).result, -4);
    EXPECT_EQ(Call(handle, 2, 1, 2, kFF).reply, "55190002 bad call");
    unsigned char key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(lib->MwReadcard(handle, nullptr, key, nullptr, 2, 1, 0), -4);
    EXPECT_EQ(lib->ClosePort(handle), 0);
    // A closed handle and a handle that was never opened both give -1, and none of these calls
    // reaches the card.
    EXPECT_EQ(Call(handle, 2, 1, 0, kFF).result, -1);
    EXPECT_EQ(Call(handle, 2, 1, 0, kFF).reply, "55190002 reader not open");
    EXPECT_EQ(Call(99, 2, 1, 0, kFF).result, -1);
    EXPECT_TRUE(emulated.Commands().empty());
}

} // namespace
