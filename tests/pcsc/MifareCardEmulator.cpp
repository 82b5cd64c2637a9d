/*
 * Plays a MIFARE Classic card to a virtual reader over one loopback TCP connection. Insert
 * connects and starts a thread running Serve. Serve reads length-prefixed frames, handles one-byte
 * controls itself and passes every longer frame to Answer, whose reply goes back framed the same
 * way. Answer keeps state between commands: the two loaded key slots, the sector last
 * authenticated and the blocks, which the test thread reads or changes through SetKeyA, Block and
 * SetBlock. Each of these members, and the command log, takes mutex_, so both threads can run at
 * once. Insert first calls Remove, and so does the destructor, so the serving thread is always
 * joined before its socket is closed.
 */
#include "tests/pcsc/MifareCardEmulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace testing_support {

namespace {

// One-byte control messages from the reader. Serve replies only to kGetAtr; power off, power on
// and reset just drop the authenticated sector.
constexpr std::uint8_t kPowerOff = 0, kPowerOn = 1, kReset = 2, kGetAtr = 4;
// Status words that Answer returns alone, or that Read Binary appends after the block data; 90 00
// is success.
const TMifareCardEmulator::TBytes kOk{0x90, 0x00};
const TMifareCardEmulator::TBytes kWrongLength{0x67, 0x00};
const TMifareCardEmulator::TBytes kAuthenticationFailed{0x63, 0x00};
const TMifareCardEmulator::TBytes kNotAuthenticated{0x69, 0x82};
const TMifareCardEmulator::TBytes kKeyNotLoaded{0x69, 0x86};
const TMifareCardEmulator::TBytes kWrongParameters{0x6A, 0x86};
const TMifareCardEmulator::TBytes kUnknownInstruction{0x6D, 0x00};
const TMifareCardEmulator::TBytes kUnknownClass{0x6E, 0x00};

// A single recv may return fewer bytes than asked, so it loops until length is filled. End of
// stream (0) or an error (-1) gives false, which Serve takes as the end of the connection.
bool ReadAll(int socket, std::uint8_t *buffer, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::recv(socket, buffer, length, 0);
        if (n <= 0)
            return false;
        buffer += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Prefixes the message with its size as two big-endian bytes, so a 21-byte message goes out as 00
// 15 followed by the message.
bool Send(int socket, const TMifareCardEmulator::TBytes &message)
{
    TMifareCardEmulator::TBytes framed{static_cast<std::uint8_t>(message.size() >> 8),
                                       static_cast<std::uint8_t>(message.size() & 0xFF)};
    framed.insert(framed.end(), message.begin(), message.end());
    // MSG_NOSIGNAL makes a peer that has gone away an error return rather than SIGPIPE. A short
    // send also counts as failure.
    return ::send(socket, framed.data(), framed.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(framed.size());
}

// The check byte: all bytes after the first, exclusive-or'ed.
TMifareCardEmulator::TBytes WithCheckByte(TMifareCardEmulator::TBytes atr)
{
    // For PlainAtr's 3B 80 80 01 the check is 80 ^ 80 ^ 01 = 01, so the result is 3B 80 80 01 01,
    // the NoHistoricalBytes row in MifareLayoutTest.
    std::uint8_t check = 0;
    for (std::size_t i = 1; i < atr.size(); ++i)
        check ^= atr[i];
    atr.push_back(check);
    return atr;
}

} // namespace

// The card name goes big-endian into the 14th and 15th bytes, and the check byte makes 20 bytes in
// all; 0x0001 gives the Classic1K row of MifareLayoutTest, ending in 6A.
TMifareCardEmulator::TBytes TMifareCardEmulator::StorageCardAtr(std::uint16_t cardName)
{
    return WithCheckByte({0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06, 0x03,
                          static_cast<std::uint8_t>(cardName >> 8), static_cast<std::uint8_t>(cardName & 0xFF), 0x00,
                          0x00, 0x00, 0x00});
}

TMifareCardEmulator::TBytes TMifareCardEmulator::PlainAtr()
{
    return WithCheckByte({0x3B, 0x80, 0x80, 0x01});
}

// blocks_(blocks) makes that many all-zero blocks. The loop gives every sector its trailer: 64
// blocks end at sector 15 (trailers 3, 7, ... 63), and 256 blocks end at sector 39, whose trailer
// is 255.
TMifareCardEmulator::TMifareCardEmulator(int blocks, TBytes atr) : blocks_(blocks), atr_(std::move(atr))
{
    for (int sector = 0; sector <= SectorOf(blocks - 1); ++sector)
        blocks_[TrailerOf(sector)] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                      0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Block 0 is written after the loop; sector 0's trailer is block 3, so the loop never
    // overwrote it.
    blocks_[0] = {0x4A, 0x3B, 0x2C, 0x1D, 0x40, 0x08, 0x04, 0x00, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69};
}

TMifareCardEmulator::~TMifareCardEmulator()
{
    Remove();
}

bool TMifareCardEmulator::Insert(int port, std::string &error)
{
    // Dropping any earlier connection first means only one serving thread ever exists.
    Remove();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        error = "cannot connect to the virtual reader on port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Frames are small and each one waits for a reply, so Nagle's delay is switched off.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    {
        // socket_ is set before the thread starts, so Remove always has a descriptor to shut down.
        // Clearing authenticatedSector_ means a re-inserted card starts with no sector open.
        std::lock_guard lock(mutex_);
        socket_ = fd;
        authenticatedSector_ = -1;
    }
    // The thread gets fd by value and never reads socket_, so Serve is unaffected when Remove
    // later sets socket_ to -1.
    thread_ = std::thread([this, fd] { Serve(fd); });
    return true;
}

void TMifareCardEmulator::Remove()
{
    // With no thread running, the card was never inserted or was already removed, and this does
    // nothing.
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        ::shutdown(socket_, SHUT_RDWR); // wakes the serving thread
    }
    // Joining before close keeps Serve from calling recv or send on a descriptor that is closed
    // and possibly reused.
    thread_.join();
    std::lock_guard lock(mutex_);
    ::close(socket_);
    socket_ = -1;
}

// Key A is the first six bytes of the sector's trailer, the bytes Answer compares for key type
// 0x60.
void TMifareCardEmulator::SetKeyA(int sector, const TKey &key)
{
    std::lock_guard lock(mutex_);
    std::copy(key.begin(), key.end(), blocks_[TrailerOf(sector)].begin());
}

// at() throws std::out_of_range for an address beyond the card, as SetBlock does.
TMifareCardEmulator::TBlock TMifareCardEmulator::Block(int address) const
{
    std::lock_guard lock(mutex_);
    return blocks_.at(address);
}

void TMifareCardEmulator::SetBlock(int address, const TBlock &data)
{
    std::lock_guard lock(mutex_);
    blocks_.at(address) = data;
}

std::vector<TMifareCardEmulator::TBytes> TMifareCardEmulator::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

void TMifareCardEmulator::Serve(int socket)
{
    for (;;) {
        std::uint8_t size[2];
        if (!ReadAll(socket, size, sizeof(size)))
            return;
        // A zero length gives an empty message. ReadAll returns true at once for it, and it goes
        // to Answer, which replies kWrongLength.
        TBytes message(size[0] << 8 | size[1]);
        if (!ReadAll(socket, message.data(), message.size()))
            return;
        // A one-byte message is a control and is never written to commands_; an unrecognised
        // control byte is ignored with no reply.
        if (message.size() == 1) {
            std::lock_guard lock(mutex_);
            if (message[0] == kGetAtr) {
                if (!Send(socket, atr_))
                    return;
            } else if (message[0] == kPowerOff || message[0] == kPowerOn || message[0] == kReset) {
                authenticatedSector_ = -1;
            }
            continue;
        }
        TBytes answer;
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(message);
            // The command is logged before it is checked, so Commands also shows malformed ones.
            // The answer is built under the lock but sent outside it.
            answer = Answer(message);
        }
        if (!Send(socket, answer))
            return;
    }
}

int TMifareCardEmulator::SectorOf(int address) const
{
    // Blocks 0–127 form 4-block sectors 0–31, and 16-block sectors follow: 190 gives 32 + 62 / 16
    // = 35.
    return address < 128 ? address / 4 : 32 + (address - 128) / 16;
}

int TMifareCardEmulator::TrailerOf(int sector) const
{
    // The inverse for the last block of a sector: sector 2 gives 11, sector 35 gives 128 + 3 * 16
    // + 15 = 191.
    return sector < 32 ? sector * 4 + 3 : 128 + (sector - 32) * 16 + 15;
}

// Checks length, then class byte FF, then the instruction. P1, P2 and Lc are bytes 2–4.
TMifareCardEmulator::TBytes TMifareCardEmulator::Answer(const TBytes &command)
{
    if (command.size() < 5)
        return kWrongLength;
    if (command[0] != 0xFF)
        return kUnknownClass;
    const std::uint8_t p1 = command[2], p2 = command[3], lc = command[4];
    const int blockCount = static_cast<int>(blocks_.size());
    switch (command[1]) {
    case 0x82: { // Load Keys into the reader's key slot P2
        if (lc != 6 || command.size() != 11)
            return kWrongLength;
        if (p1 != 0x00 || p2 > 1)
            return kWrongParameters;
        // The six key bytes follow the five header bytes; P2 picks slot 0 or 1.
        std::copy(command.begin() + 5, command.end(), loadedKeys_[p2].begin());
        keyLoaded_[p2] = true;
        return kOk;
    }
    case 0x86: { // General Authenticate: 01, block MSB, block LSB, key type, key slot
        if (lc != 5 || command.size() != 10)
            return kWrongLength;
        // Data bytes are 01, the block big-endian, the key type and the slot. For example, 01 00
        // 09 60 00 authenticates block 9 with key A from slot 0.
        const int block = command[6] << 8 | command[7];
        const std::uint8_t keyType = command[8], slot = command[9];
        if (command[5] != 0x01 || (keyType != 0x60 && keyType != 0x61) || slot > 1)
            return kWrongParameters;
        if (!keyLoaded_[slot])
            return kKeyNotLoaded;
        // An unloaded slot leaves the earlier authentication in place. From here on, every failure
        // also leaves no sector open.
        authenticatedSector_ = -1;
        if (block >= blockCount)
            return kAuthenticationFailed;
        const TBlock &trailer = blocks_[TrailerOf(SectorOf(block))];
        // Key type 0x60 compares trailer bytes 0–5 (key A) and 0x61 compares bytes 10–15.
        const auto key = trailer.begin() + (keyType == 0x60 ? 0 : 10);
        if (!std::equal(loadedKeys_[slot].begin(), loadedKeys_[slot].end(), key))
            return kAuthenticationFailed;
        // Later reads and writes are allowed only inside this sector until the next authenticate
        // or control.
        authenticatedSector_ = SectorOf(block);
        return kOk;
    }
    case 0xB0: { // Read Binary: P1 P2 the block, Le the length
        // Lc stands for Le here and must be 16, so FF B0 00 09 10 reads block 9, which needs
        // sector 2 to be authenticated.
        const int block = p1 << 8 | p2;
        if (command.size() != 5 || lc != 16)
            return kWrongLength;
        if (block >= blockCount || SectorOf(block) != authenticatedSector_)
            return kNotAuthenticated;
        TBytes answer(blocks_[block].begin(), blocks_[block].end());
        // On a trailer read, the key A bytes come back as zeros and the rest come back as stored.
        if (block == TrailerOf(authenticatedSector_))
            std::fill(answer.begin(), answer.begin() + 6, 0x00); // key A never reads back
        answer.insert(answer.end(), kOk.begin(), kOk.end());
        return answer;
    }
    case 0xD6: { // Update Binary: P1 P2 the block, 16 data bytes
        const int block = p1 << 8 | p2;
        if (lc != 16 || command.size() != 21)
            return kWrongLength;
        if (block >= blockCount || SectorOf(block) != authenticatedSector_)
            return kNotAuthenticated;
        // Any block of the authenticated sector can be written, including its trailer.
        std::copy(command.begin() + 5, command.end(), blocks_[block].begin());
        return kOk;
    }
    default:
        return kUnknownInstruction;
    }
}

} // namespace testing_support
