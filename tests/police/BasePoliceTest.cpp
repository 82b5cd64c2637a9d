/*
 * Checks GuestInfoToXml, which writes a TGuestInfo as one Guest element. A null record gives the
 * empty text, and SalutationID is derived from Gender. A Gender that is not an integer throws the
 * parser's EConvertError. Values are escaped so that TXmlDocument reads the text back to the same
 * values.
 */
#include "platform/StrToInt.h"
#include "platform/XmlDocument.h"
#include "police/BasePoliceUnit.h"
#include "tests/common/FakePolice.h"

#include <gtest/gtest.h>

using police::GuestInfoToXml;
using police::TGuestInfo;
using testing_support::SampleGuest;

namespace {

TEST(GuestInfoToXmlTest, FullRecordInFieldOrderWithTheFixedCardType)
{
    const TGuestInfo guest = SampleGuest();
    EXPECT_EQ(GuestInfoToXml(&guest), testing_support::SampleGuestText());
}

TEST(GuestInfoToXmlTest, NoRecordGivesTheEmptyText)
{
    EXPECT_EQ(GuestInfoToXml(nullptr), "");
}

TEST(GuestInfoToXmlTest, SalutationIsGenderPlusOne)
{
    const struct {
        const char *gender, *salutation;
    } cases[] = {{"1", "2"}, {"2", "3"}, {"0", "1"}, {"-1", "0"}, {"$A", "11"}, {" 7", "8"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gender);
        TGuestInfo guest;
        guest.Gender = c.gender;
        const std::string text = GuestInfoToXml(&guest);
        EXPECT_NE(text.find(std::string("<GenderID>") + c.gender + "</GenderID><SalutationID>" + c.salutation +
                            "</SalutationID>"),
                  std::string::npos)
            << text;
    }
}

TEST(GuestInfoToXmlTest, GenderThatIsNotAWholeNumberFails)
{
    for (const char *gender : {"", "男", "1.0", "1a", "M"}) {
        SCOPED_TRACE(gender);
        TGuestInfo guest = SampleGuest();
        guest.Gender = gender;
        try {
            GuestInfoToXml(&guest);
            ADD_FAILURE() << "no conversion error";
        } catch (const platform::EConvertError &e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + gender + "' is not a valid integer value");
        }
    }
}

TEST(GuestInfoToXmlTest, MarkupInValuesIsEscapedSoTheTextStaysWellFormed)
{
    TGuestInfo guest = SampleGuest();
    guest.Address = "A&B <Block 3>";
    guest.Name = "O'Neil \"Jr\"";
    const std::string text = GuestInfoToXml(&guest);
    EXPECT_NE(text.find("<Address>A&amp;B &lt;Block 3&gt;</Address>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Name>O'Neil \"Jr\"</Name>"), std::string::npos) << text; // quotes need no escape

    platform::TXmlDocument document;
    ASSERT_NO_THROW(document.ReadFromString(text));
    // Counting from RoomNo at 0, Name is the fifth child and Address the eleventh, with the fixed
    // IdCardTypeID and SalutationID among the children before them. Reading these back proves that
    // the escaped text yields the original values.
    EXPECT_EQ(document.Root().Element(4).Value(), guest.Name);
    EXPECT_EQ(document.Root().Element(10).Value(), guest.Address);
}

} // namespace
