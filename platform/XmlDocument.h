#pragma once
// The few XML operations the request handlers need: the root element, an attribute by name, a
// child element by position and an element's text value.

#include <pugixml.hpp>

#include <stdexcept>
#include <string>

namespace platform {

// Text that is not an XML document, or a node the request must have but lacks.
class EXmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A view of an element inside a TXmlDocument; valid while the document lives. Copyable.
class TXmlNode {
  public:
    TXmlNode() = default;
    explicit TXmlNode(pugi::xml_node node) : node_(node) {}

    bool IsNull() const { return !node_; }
    // The attribute's value, or the empty text when there is no such attribute.
    std::string AttributeByName(const char *name) const;
    // The child element at position index counted from 0; a null node when there is none.
    TXmlNode Element(int index) const;
    // The child element at position index; throws EXmlError when there is none.
    TXmlNode RequireElement(int index) const;
    // The element's text: its character data children joined, references resolved.
    std::string Value() const;

  private:
    pugi::xml_node node_;
};

// Thread rule: one document per request, used by one thread.
class TXmlDocument {
  public:
    // Parses the text; throws EXmlError when it is not well-formed XML: also when it holds a
    // character XML does not allow (raw or by character reference), or anything but a declaration,
    // a document type, comments, processing instructions and white space outside its one root.
    void ReadFromString(const std::string &text);
    // The first element at the top level; a null node when there is none.
    TXmlNode Root() const;

  private:
    pugi::xml_document doc_;
};

// Whether the text holds a character XML does not allow, raw or as a character reference
// ("&#1;", "&#xD800;", a number beyond U+10FFFF), or bytes that are not UTF-8.
bool HoldsForbiddenXmlChar(const std::string &text);

// The text with "&", "<" and ">" written as references, and every character XML cannot carry
// (bytes that are not UTF-8 included) as U+FFFD, so that a value inserted into a reply keeps the
// reply well-formed; other text is unchanged.
std::string XmlEscape(const std::string &text);

} // namespace platform
