#include "platform/XmlDocument.h"

namespace platform {

std::string TXmlNode::AttributeByName(const char *name) const
{
    return node_.attribute(name).value();
}

int TXmlNode::ElementCount() const
{
    int count = 0;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            ++count;
    return count;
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
    const pugi::xml_parse_result result =
        doc_.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw EXmlError(std::string("XML: ") + result.description());
}

TXmlNode TXmlDocument::Root() const
{
    return TXmlNode(doc_.document_element());
}

std::string XmlEscape(const std::string &text)
{
    if (text.find_first_of("&<>") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace platform
