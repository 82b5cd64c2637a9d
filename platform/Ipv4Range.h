#pragma once
// IPv4 addresses and ranges as an operator writes them: "a.b.c.d" and "a.b.c.d/n".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An IPv4 address in host byte order (127.0.0.1 is 0x7F000001).
using TIpv4Address = std::uint32_t;

// Four decimal parts of one to three digits each, 0 to 255, separated by dots; nothing else
// (no sign, no blank, no empty part, no other base). Nothing when the text is not that.
std::optional<TIpv4Address> ParseIpv4Address(std::string_view text);

// The dotted form, "127.0.0.1".
std::string FormatIpv4Address(TIpv4Address address);

// A block of addresses sharing their first n bits; a single address is the block with n = 32.
// Thread rule: a value; any thread may read it.
class TIpv4Range {
  public:
    // "a.b.c.d" or "a.b.c.d/n" with n a decimal 0 to 32; nothing otherwise. Address bits past the
    // prefix are ignored ("10.1.2.3/8" is 10.0.0.0/8).
    static std::optional<TIpv4Range> Parse(std::string_view text);

    bool Contains(TIpv4Address address) const { return (address & mask_) == network_; }

  private:
    TIpv4Range(TIpv4Address network, std::uint32_t mask) : network_(network & mask), mask_(mask) {}

    TIpv4Address network_;
    std::uint32_t mask_;
};

} // namespace platform
