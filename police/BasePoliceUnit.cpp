/*
 * Builds the <Guest> text of a reply from a guest record, each field value escaped so that no
 * character in it can break the reply's XML.
 */
#include "police/BasePoliceUnit.h"

#include "platform/StrToInt.h"
#include "platform/XmlDocument.h"

#include <cstdint>

namespace police {

namespace {

// Only the value is escaped, so name must already be a valid element name.
void AppendElement(std::string &xml, const char *name, const std::string &value)
{
    xml += '<';
    xml += name;
    xml += '>';
    xml += platform::XmlEscape(value);
    xml += "</";
    xml += name;
    xml += '>';
}

} // namespace

std::string GuestInfoToXml(const TGuestInfo *Guest)
{
    // No record gives the empty text, which the caller wraps as an empty reply.
    if (!Guest)
        return "";
    // Read before anything is built: a gender that is not a whole number fails the whole text.
    const std::int64_t salutation = std::int64_t{platform::StrToInt(Guest->Gender)} + 1;

    std::string xml = "<Guest>";
    AppendElement(xml, "RoomNo", Guest->RoomNo);
    AppendElement(xml, "EnterTime", Guest->EnterTime);
    // The card type is fixed at 11, whatever the record holds.
    xml += "<IdCardTypeID>11</IdCardTypeID>";
    AppendElement(xml, "IdCardNo", Guest->IdCardNo);
    AppendElement(xml, "Name", Guest->Name);
    AppendElement(xml, "Nationality", Guest->Nationality);
    AppendElement(xml, "GenderID", Guest->Gender);
    // Gender plus one, widened to 64 bits so that 2147483647 gives 2147483648 instead of
    // overflowing; gender 1 gives 2.
    AppendElement(xml, "SalutationID", std::to_string(salutation));
    AppendElement(xml, "CountryCode", Guest->CountryCode);
    AppendElement(xml, "ProvinceCode", Guest->ProvinceCode);
    AppendElement(xml, "Address", Guest->Address);
    AppendElement(xml, "Birthday", Guest->Birthday);
    xml += "</Guest>";
    return xml;
}

} // namespace police
