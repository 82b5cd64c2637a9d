#pragma once
// Shared pieces of the fuzz targets: checks that stop the run, the input's zero-separated parts,
// a per-process scratch directory and the reply checks every handler target makes.

#include "common/LogFileUnit.h"
#include "platform/RequestFrame.h"
#include "platform/Utf8.h"
#include "platform/XmlDocument.h"
#include "tests/common/TempDir.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace fuzzing {

// A broken invariant is a finding: report it and abort, which libFuzzer records as a crash.
[[noreturn]] inline void Fail(const char *condition, const char *file, int line, const std::string &detail)
{
    std::fprintf(stderr, "%s:%d: check failed: %s %s\n", file, line, condition, detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::fuzzing::Fail(#condition, __FILE__, __LINE__, std::string(__VA_ARGS__));                                 \
    } while (false)

// The input cut at every zero byte. The first part is what the listener would read as the
// request; the host never looks past it, so the targets take the parts after it as the script of
// their fake device.
inline std::vector<std::string> SplitAtZero(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    return parts;
}

// Part i, or the empty text when the input has fewer parts.
inline std::string PartOr(const std::vector<std::string> &parts, std::size_t i)
{
    return i < parts.size() ? parts[i] : std::string();
}

// Byte i of a part, or 0 past its end.
inline unsigned ByteOf(const std::string &part, std::size_t i)
{
    return i < part.size() ? static_cast<unsigned char>(part[i]) : 0u;
}

// The scratch directory of this process, removed when the process ends normally.
inline const testing_support::TTempDir &ScratchDir()
{
    static const testing_support::TTempDir dir;
    return dir;
}

// The log file in the scratch directory; called once per input. The file is emptied now and then
// so that a long run does not fill the disk.
inline host::TLogFile &ScratchLogFile()
{
    static host::TLogFile log(ScratchDir().File("fuzz.LOG"));
    static unsigned inputs = 0;
    if (++inputs % 4096 == 0)
        (void)::truncate(log.FileName().c_str(), 0);
    return log;
}

// Parses a reply body so that every value reads back exactly as it was inserted: white space
// kept, no line-end normalisation.
inline bool ParseReply(pugi::xml_document &doc, const std::string &body)
{
    const unsigned flags = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
    return static_cast<bool>(doc.load_buffer(body.data(), body.size(), flags, pugi::encoding_utf8));
}

// Whether XML text can carry the value as it is: UTF-8 holding only characters XML allows.
inline bool CarriedByXml(const std::string &value)
{
    for (std::size_t i = 0; i < value.size();) {
        const platform::TUtf8Char c = platform::Utf8CharAt(value, i);
        if (c.length == 0 || (c.code < 0x20 && c.code != 0x09 && c.code != 0x0A && c.code != 0x0D) ||
            (c.code >= 0xD800 && c.code <= 0xDFFF) || c.code == 0xFFFE || c.code == 0xFFFF)
            return false;
        i += c.length;
    }
    return true;
}

// The reply checks common to every handler: at most one block, and that block is the body and
// exactly one zero byte at its end; the body is well-formed XML in valid UTF-8. Returns the
// body; false when nothing was written.
inline bool ReplyBody(const std::vector<std::string> &writes, std::string &body)
{
    FUZZ_CHECK(writes.size() <= 1, "a handler wrote " + std::to_string(writes.size()) + " blocks");
    if (writes.empty())
        return false;
    const std::string &block = writes.front();
    FUZZ_CHECK(!block.empty() && block.back() == '\0', "the reply does not end in a zero byte");
    FUZZ_CHECK(block.find('\0') == block.size() - 1, "the reply holds a zero byte before its end");
    body = block.substr(0, block.size() - 1);
    FUZZ_CHECK(CarriedByXml(body), "the reply is not UTF-8 text XML allows: " + body);
    try {
        platform::TXmlDocument document;
        document.ReadFromString(body);
    } catch (const platform::EXmlError &e) {
        Fail("the reply is well-formed XML", __FILE__, __LINE__, e.what() + (": " + body));
    }
    return true;
}

// The child elements of a node, in order.
inline std::vector<pugi::xml_node> Elements(pugi::xml_node node)
{
    std::vector<pugi::xml_node> result;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            result.push_back(child);
    return result;
}

// An element's text: its character data joined.
inline std::string TextOf(pugi::xml_node node)
{
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

} // namespace fuzzing
