// The request path's first steps: the bytes before the zero byte, decoded from UTF-8. The result
// must be the bytes unchanged when they are well-formed UTF-8 and the empty text otherwise; a
// plain decoder written differently from the host's decides which.

#include "fuzz/FuzzSupport.h"
#include "platform/Utf8.h"

namespace {

// Well-formed UTF-8 by decoding each code point and checking it afterwards: the shortest form,
// no surrogate, nothing above U+10FFFF.
bool IsWellFormed(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned lead = static_cast<unsigned char>(bytes[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (lead < 0x80) {
            extra = 0;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i <= extra)
            return false; // cut off by the end
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        static const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void CheckDecode(std::string_view bytes)
{
    const std::string text = platform::DecodeUtf8(bytes);
    const bool wellFormed = IsWellFormed(bytes);
    FUZZ_CHECK(text.empty() || text == bytes, "the decoded text is neither empty nor the bytes");
    FUZZ_CHECK(wellFormed ? text == bytes : text.empty(),
               wellFormed ? "well-formed bytes were rejected" : "malformed bytes were accepted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    // What the listener hands on: the bytes before the first zero byte, at most 16,384 of them.
    const std::size_t zero = input.find('\0');
    const std::string_view request = input.substr(0, zero);
    if (request.size() <= platform::kMaxRequestBytes)
        CheckDecode(request);

    // The decoder alone, on all the bytes: U+0000 is well-formed too.
    CheckDecode(input);

    // A well-formed text stays well-formed when cut where a character begins, and a cut inside
    // a character makes the first piece malformed.
    if (!input.empty() && IsWellFormed(input)) {
        const std::size_t cut = input.size() / 2;
        const bool boundary = (static_cast<unsigned char>(input[cut]) & 0xC0) != 0x80;
        FUZZ_CHECK(platform::DecodeUtf8(input.substr(0, cut)).size() == (boundary ? cut : 0),
                   "a prefix of well-formed text decoded wrongly");
    }
    return 0;
}
