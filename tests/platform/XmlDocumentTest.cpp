/*
 * Checks TXmlDocument's reader together with the free helpers HoldsForbiddenXmlChar and XmlEscape.
 * ReadFromString accepts one root element with only markup and blanks around it. It throws
 * EXmlError on text that is not UTF-8 or that holds a character XML forbids, whether raw or by
 * numeric reference. After reading, Root and Element give nodes whose Value keeps white space and
 * resolves references. XmlEscape goes the other way, turning markup characters into references and
 * forbidden characters or stray bytes into U+FFFD.
 */
#include "platform/XmlDocument.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

struct XmlCase {
    const char *name;
    std::string text;
    bool wellFormed;
};

class XmlWellFormedTest : public ::testing::TestWithParam<XmlCase> {};

TEST_P(XmlWellFormedTest, ReadsOnlyWhatXmlAllows)
{
    platform::TXmlDocument document;
    if (GetParam().wellFormed)
        EXPECT_NO_THROW(document.ReadFromString(GetParam().text));
    else
        EXPECT_THROW(document.ReadFromString(GetParam().text), platform::EXmlError);
}

// Below U+0020 only tab, LF and CR are allowed; surrogates, U+FFFE, U+FFFF and values past
// U+10FFFF are refused as well. A malformed reference such as "&#;" or "&#12a;" stays as text
// instead of failing. The value 4294967297 is 2^32 + 1, so it must not wrap around to U+0001.
const XmlCase xmlCases[] = {
    {"plain_root", "<M type=\"x\"><a>1</a></M>", true},
    {"declaration_doctype_comment_pi_blanks", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE M><!--c--><?p?> <M/>\n\t<!--e-->",
     true},
    {"tab_lf_cr_raw_and_referenced", "<M a=\"&#9;\">\t\r\n&#xA;&#13;&#x9;</M>", true},
    {"highest_character_by_reference", "<M>&#x10FFFF;&#1114111;&#xFFFD;</M>", true},
    {"reference_inside_comment_and_cdata_is_text", "<!-- &#0; --><M><![CDATA[&#1;]]></M>", true},
    {"no_reference_after_ampersand_hash", "<M>&#;&#x;&#12a;&#X1;</M>", true},
    {"empty_text", "", false},
    {"blanks_only", "  \r\n", false},
    {"comment_only", "<!--c-->", false},
    {"text_before_root", "junk<M/>", false},
    {"text_after_root", "<M/>junk", false},
    {"reference_after_root", "<M/>&amp;", false},
    {"two_roots", "<M/><N/>", false},
    {"cdata_outside_root", "<![CDATA[x]]><M/>", false},
    {"unclosed_root", "<M>", false},
    {"reference_to_nul", "<M>1234&#0;5678</M>", false},
    {"reference_to_nul_hex", "<M>&#x0;</M>", false},
    {"reference_to_U1", "<M>&#1;</M>", false},
    {"reference_to_U8_in_attribute", "<M type=\"&#8;\"/>", false},
    {"reference_to_UB", "<M>&#xb;</M>", false},
    {"reference_to_U1F", "<M>&#31;</M>", false},
    {"reference_to_surrogate", "<M>&#xD800;</M>", false},
    {"reference_to_last_surrogate", "<M>&#57343;</M>", false},
    {"reference_to_UFFFE", "<M>&#xFFFE;</M>", false},
    {"reference_to_UFFFF", "<M>&#xffff;</M>", false},
    {"reference_beyond_U10FFFF", "<M>&#x110000;</M>", false},
    {"reference_wrapping_32_bits", "<M>&#4294967297;</M>", false},
    {"reference_with_many_digits", "<M>&#x0000000000000000000000001;</M>", false},
    {"raw_U1", "<M>\x01</M>", false},
    {"raw_UC_in_comment", "<!--\x0C--><M/>", false},
    {"raw_U1F_in_attribute", "<M a=\"\x1F\"/>", false},
    {"raw_UFFFE", "<M>\xEF\xBF\xBE</M>", false},
    {"raw_UFFFF", "<M>\xEF\xBF\xBF</M>", false},
    {"not_utf8", "<M>\xFF</M>", false},
};

INSTANTIATE_TEST_SUITE_P(Texts, XmlWellFormedTest, ::testing::ValuesIn(xmlCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(XmlDocumentTest, WhiteSpaceValuesAreKept)
{
    platform::TXmlDocument document;
    document.ReadFromString("<M><a> </a><b>\t</b><c></c><d> <x/> </d></M>");
    const platform::TXmlNode root = document.Root();
    EXPECT_EQ(root.Element(0).Value(), " ");
    EXPECT_EQ(root.Element(1).Value(), "\t");
    EXPECT_EQ(root.Element(2).Value(), "");
    // The value of d joins the blank before x and the blank after it, giving two spaces.
    EXPECT_EQ(root.Element(3).Value(), "  ");
    // Asking for a fifth child of a root with four gives a null node, not an error.
    EXPECT_EQ(root.Element(4).IsNull(), true);
}

TEST(XmlDocumentTest, ReferencesAreResolvedInValues)
{
    platform::TXmlDocument document;
    document.ReadFromString("<M type=\" W&#x41; \"><a>&lt;1&amp;&#x4E2D;&#65;&gt;</a></M>");
    EXPECT_EQ(document.Root().AttributeByName("type"), " WA ");
    // &#x4E2D; comes out as the three UTF-8 bytes E4 B8 AD. The literal is split so that "A" is
    // not read as part of the hex escape.
    EXPECT_EQ(document.Root().Element(0).Value(), "<1&\xE4\xB8\xAD"
                                                  "A>");
}

TEST(XmlDocumentTest, ForbiddenCharactersInPlainText)
{
    // A bare "&" and "& #1;" are not references, so they are allowed. "\xC0\x80" counts as
    // forbidden because it is not well-formed UTF-8.
    EXPECT_FALSE(platform::HoldsForbiddenXmlChar("not xml \t\r\n 中 &#9; &#x10FFFF; & #1;"));
    for (const std::string text : {"a\x01", "&#0;", "x&#xDFFF;", "&#1114112;", "\xEF\xBF\xBF", "\xC0\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(platform::HoldsForbiddenXmlChar(text));
    }
}

TEST(XmlEscapeTest, ValuesComeOutAsXmlText)
{
    const struct {
        const char *name;
        std::string value;
        std::string escaped;
    } cases[] = {
        {"plain text is unchanged", "12345678 中\xF0\xA0\x80\x80\t\r\n\"'", "12345678 中\xF0\xA0\x80\x80\t\r\n\"'"},
        {"markup characters become references", "<a&b>", "&lt;a&amp;b&gt;"},
        {"a control character becomes U+FFFD",
         "a\x01"
         "b\x1F",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"U+FFFE and U+FFFF become U+FFFD", "\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"each stray byte becomes U+FFFD", "\xFF\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an encoded surrogate becomes U+FFFD per byte", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::XmlEscape(c.value), c.escaped);
    }
}

} // namespace
