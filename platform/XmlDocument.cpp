#include "platform/XmlDocument.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// The characters of XML 1.0: tab, line feed, carriage return and U+0020 to U+10FFFF without
// the surrogates, U+FFFE and U+FFFF.
bool IsXmlChar(char32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return (c < 0xD800 || c > 0xDFFF) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Whether a raw character of the text is one XML does not allow, or the text is not UTF-8.
bool HoldsForbiddenRawChar(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x80) {
            ++i;
            continue;
        }
        const TUtf8Char c = Utf8CharAt(text, i);
        if (c.length == 0 || !IsXmlChar(c.code))
            return true;
        i += c.length;
    }
    return false;
}

// The value of a digit in base 10 or 16; nothing for any other character.
std::optional<unsigned> DigitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (hex && c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (hex && c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// Whether the text holds a character reference ("&#65;", "&#x41;") to a character XML does not
// allow. Anything else after "&#" is no reference and is read as it stands.
bool HoldsForbiddenReference(const std::string &text)
{
    constexpr char32_t kBeyond = 0x110000; // numbers stop growing here, so none overflows
    for (std::size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && text[i] == 'x';
        if (hex)
            ++i;
        const std::size_t first = i;
        char32_t code = 0;
        for (std::optional<unsigned> digit; i < text.size() && (digit = DigitValue(text[i], hex)); ++i)
            code = std::min<char32_t>(code * (hex ? 16 : 10) + *digit, kBeyond);
        if (i > first && i < text.size() && text[i] == ';' && !IsXmlChar(code))
            return true;
    }
    return false;
}

bool IsXmlBlank(const char *text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    return true;
}

// Whether a node's character data or an attribute value below it refers to a forbidden character.
bool ReferencesForbiddenChar(pugi::xml_node node)
{
    if (node.type() == pugi::node_pcdata)
        return HoldsForbiddenReference(node.value());
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
        if (HoldsForbiddenReference(attribute.value()))
            return true;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (ReferencesForbiddenChar(child))
            return true;
    return false;
}

// The checks the parser leaves out: pugixml keeps a reference's character without asking whether
// XML allows it, and skips text at the top level. The text is read once more as a fragment with
// every kind of node and no reference resolved, so that both show.
void CheckWellFormed(const std::string &text)
{
    if (HoldsForbiddenRawChar(text))
        throw EXmlError("XML: a character XML does not allow");
    constexpr unsigned kEveryNode = pugi::parse_fragment | pugi::parse_ws_pcdata | pugi::parse_cdata |
                                    pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                    pugi::parse_doctype;
    pugi::xml_document raw;
    const pugi::xml_parse_result result = raw.load_buffer(text.data(), text.size(), kEveryNode, pugi::encoding_utf8);
    if (!result)
        throw EXmlError(std::string("XML: ") + result.description());
    int elements = 0;
    for (pugi::xml_node node = raw.first_child(); node; node = node.next_sibling()) {
        switch (node.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_pcdata:
            if (!IsXmlBlank(node.value()))
                throw EXmlError("XML: text outside the root element");
            break;
        case pugi::node_declaration:
        case pugi::node_doctype:
        case pugi::node_comment:
        case pugi::node_pi:
            break;
        default:
            throw EXmlError("XML: character data outside the root element");
        }
    }
    if (elements != 1)
        throw EXmlError("XML: the document must have exactly one root element");
    if (ReferencesForbiddenChar(raw))
        throw EXmlError("XML: a reference to a character XML does not allow");
}

} // namespace

std::string TXmlNode::AttributeByName(const char *name) const
{
    return node_.attribute(name).value();
}

TXmlNode TXmlNode::Element(int index) const
{
    if (index < 0)
        return TXmlNode();
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && index-- == 0)
            return TXmlNode(child);
    return TXmlNode();
}

TXmlNode TXmlNode::RequireElement(int index) const
{
    TXmlNode child = Element(index);
    if (child.IsNull())
        throw EXmlError("the request has no element at position " + std::to_string(index));
    return child;
}

std::string TXmlNode::Value() const
{
    std::string text;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

void TXmlDocument::ReadFromString(const std::string &text)
{
    CheckWellFormed(text);
    // White space is kept: a value of blanks is a value.
    const pugi::xml_parse_result result =
        doc_.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!result)
        throw EXmlError(std::string("XML: ") + result.description());
}

TXmlNode TXmlDocument::Root() const
{
    return TXmlNode(doc_.document_element());
}

bool HoldsForbiddenXmlChar(const std::string &text)
{
    return HoldsForbiddenRawChar(text) || HoldsForbiddenReference(text);
}

std::string XmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x80) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else
                out += c;
            ++i;
            continue;
        }
        const TUtf8Char u = Utf8CharAt(text, i);
        if (u.length != 0 && IsXmlChar(u.code))
            out.append(text, i, u.length);
        else
            out += "\xEF\xBF\xBD"; // U+FFFD, one for each character or stray byte
        i += u.length != 0 ? u.length : 1;
    }
    return out;
}

} // namespace platform
