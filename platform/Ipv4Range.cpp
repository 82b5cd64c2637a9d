/*
 * Parses and formats dotted IPv4 addresses and ranges. Both parsers share one strict digit reader:
 * ParseIpv4Address reads four dot-separated parts into a host-order integer, and TIpv4Range::Parse
 * uses it for the text before any slash and the digit reader for the prefix length.
 */
#include "platform/Ipv4Range.h"

namespace platform {

namespace {

// A decimal of one to maxDigits digits, nothing but digits.
std::optional<unsigned> ParseDecimal(std::string_view text, std::size_t maxDigits)
{
    // The digit cap keeps the value small, at most 999 for three digits, so the caller's range
    // check sees the true number; "010" reads as 10.
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

} // namespace

std::optional<TIpv4Address> ParseIpv4Address(std::string_view text)
{
    TIpv4Address address = 0;
    for (int part = 0; part < 4; ++part) {
        // The last part runs to the end of the text, so "1.2.3.4.5" fails because its last part
        // "4.5" holds a dot.
        const std::size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return std::nullopt;
        const std::optional<unsigned> value = ParseDecimal(text.substr(0, dot), 3);
        if (!value || *value > 255)
            return std::nullopt;
        address = address << 8 | *value;
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return address;
}

std::string FormatIpv4Address(TIpv4Address address)
{
    return std::to_string(address >> 24) + '.' + std::to_string(address >> 16 & 0xFF) + '.' +
           std::to_string(address >> 8 & 0xFF) + '.' + std::to_string(address & 0xFF);
}

std::optional<TIpv4Range> TIpv4Range::Parse(std::string_view text)
{
    const std::size_t slash = text.find('/');
    // With no slash, substr(0, npos) is the whole text.
    const std::optional<TIpv4Address> address = ParseIpv4Address(text.substr(0, slash));
    if (!address)
        return std::nullopt;
    unsigned bits = 32;
    if (slash != std::string_view::npos) {
        const std::optional<unsigned> prefix = ParseDecimal(text.substr(slash + 1), 2);
        if (!prefix || *prefix > 32)
            return std::nullopt;
        bits = *prefix;
    }
    // A shift by the full width is undefined, so the empty prefix has its own mask.
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    // Example: "/24" shifts all ones left by 8, giving 0xFFFFFF00, and the constructor clears the
    // address bits outside it.
    return TIpv4Range(*address, mask);
}

} // namespace platform
