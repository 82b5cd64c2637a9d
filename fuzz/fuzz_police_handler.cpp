// The police request handler behind a recording connection, with a police device whose guest
// record comes from the input. Input: the request, a zero byte, a flag byte, then the twelve
// fields of the guest record in their order, each after a zero byte.
// Flag bits (of the byte's low four, so '@' means none): 1 no police device, 2 no guest,
// 4 the device throws, 8 the client has gone.

#include "common/DeviceMonitor.h"
#include "fuzz/FuzzSupport.h"
#include "platform/StrToInt.h"
#include "platform/Utf8.h"
#include "police/BasePoliceUnit.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "tests/common/FakeConnection.h"

#include <exception>
#include <stdexcept>

namespace {

// For example the flag byte 'E' (0x45) gives 5: no police device, and a device that would throw.
enum TFlags : unsigned { NoDevice = 1, NoGuest = 2, DeviceThrows = 4, ClientGone = 8 };

// A type of its own, so the entry point can tell a scripted device failure apart from the
// handler's own exceptions.
class EDeviceError : public std::runtime_error {
  public:
    EDeviceError() : std::runtime_error("police device failed") {}
};

class TScriptedPolice : public police::TBasePolice {
  public:
    void ShowOptionDialog() override {}
    police::TGuestInfo *ScanGuest() override
    {
        // Counted before the throw, so a scan that fails still counts as the one scan the entry
        // point requires.
        ++scans;
        if (throws)
            throw EDeviceError();
        // The pointer refers to a member of the static device, so it stays valid after the call.
        return hasGuest ? &guest : nullptr;
    }

    police::TGuestInfo guest;
    bool hasGuest = true, throws = false;
    int scans = 0;
};

class TRecordingConnection : public testing_support::TFakeConnection {
  public:
    void Write(std::string_view bytes) override
    {
        attempts.emplace_back(bytes);
        TFakeConnection::Write(bytes);
    }
    std::vector<std::string> attempts;
};

// The twelve elements must come in the order of expected; a null value means the fixed text "11",
// and values that XML cannot carry are checked only for their name and for holding no elements.
void CheckGuest(pugi::xml_node guestNode, const police::TGuestInfo &guest)
{
    const std::vector<pugi::xml_node> elements = fuzzing::Elements(guestNode);
    // Computed in 64 bits so the largest 32-bit gender cannot overflow, e.g. "1" gives "2"; this
    // is reached only when the gender reads as a whole number, because otherwise no reply is
    // written.
    const std::string salutation = std::to_string(std::int64_t{platform::StrToInt(guest.Gender)} + 1);
    // Reserved1 and Reserved2 are never compared; IdCardTypeID is expected as "11" and
    // SalutationID as the derived value.
    const std::pair<const char *, const std::string *> expected[] = {
        {"RoomNo", &guest.RoomNo},
        {"EnterTime", &guest.EnterTime},
        {"IdCardTypeID", nullptr},
        {"IdCardNo", &guest.IdCardNo},
        {"Name", &guest.Name},
        {"Nationality", &guest.Nationality},
        {"GenderID", &guest.Gender},
        {"SalutationID", &salutation},
        {"CountryCode", &guest.CountryCode},
        {"ProvinceCode", &guest.ProvinceCode},
        {"Address", &guest.Address},
        {"Birthday", &guest.Birthday},
    };
    FUZZ_CHECK(elements.size() == std::size(expected),
               "the guest has " + std::to_string(elements.size()) + " elements");
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto &[name, value] = expected[i];
        FUZZ_CHECK(std::string(elements[i].name()) == name,
                   "guest element " + std::to_string(i) + " is " + elements[i].name());
        FUZZ_CHECK(fuzzing::Elements(elements[i]).empty(), std::string("a value made elements in ") + name);
        const std::string text = fuzzing::TextOf(elements[i]);
        if (value && !fuzzing::CarriedByXml(*value))
            continue; // replaced; the reply is still checked to be well-formed
        FUZZ_CHECK(text == (value ? *value : std::string("11")),
                   std::string(name) + " did not come back as the device gave it: " + text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    host::TLogFile &log = fuzzing::ScratchLogFile();
    const std::vector<std::string> parts = fuzzing::SplitAtZero(data, size);
    const std::string &request = parts[0];
    if (request.size() > platform::kMaxRequestBytes)
        return 0; // the listener drops it unread

    static TScriptedPolice device;
    static host::TDeviceMonitor<police::TBasePolice> present(&device), absent;
    // Only the first byte of part 1 holds flags; the rest of that part is ignored.
    const unsigned flags = fuzzing::ByteOf(fuzzing::PartOr(parts, 1), 0) & 0x0F;
    device.scans = 0;
    device.hasGuest = !(flags & NoGuest);
    device.throws = (flags & DeviceThrows) != 0;
    // Listed in input order, so part i + 2 fills field i and parts 2 to 13 make up the guest
    // record.
    std::string *const fields[] = {&device.guest.RoomNo,       &device.guest.EnterTime, &device.guest.Reserved1,
                                   &device.guest.IdCardNo,     &device.guest.Name,      &device.guest.Nationality,
                                   &device.guest.Gender,       &device.guest.Reserved2, &device.guest.CountryCode,
                                   &device.guest.ProvinceCode, &device.guest.Address,   &device.guest.Birthday};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = fuzzing::PartOr(parts, i + 2);
    const bool devicePresent = !(flags & NoDevice);

    TRecordingConnection connection;
    connection.failWrites = (flags & ClientGone) != 0;
    police::TPoliceMessageHandler handler(log, devicePresent ? present : absent);
    bool deviceError = false, genderError = false, notXmlText = false;
    // Decoded once, so the handler and HoldsForbiddenXmlChar judge the same text.
    const std::string text = platform::DecodeUtf8(request);
    try {
        handler.HandleRequest(connection, text);
    } catch (const platform::EXmlError &) {
        notXmlText = true;
    } catch (const EDeviceError &) {
        deviceError = true;
    } catch (const platform::EConvertError &) {
        genderError = true;
    } catch (const std::exception &e) {
        fuzzing::Fail("no unexpected exception", __FILE__, __LINE__, e.what());
    }

    // A request holding a character no XML text may hold is abandoned before the scan.
    FUZZ_CHECK(notXmlText == platform::HoldsForbiddenXmlChar(text), "a request was abandoned or not: " + text);
    if (notXmlText) {
        FUZZ_CHECK(device.scans == 0 && connection.attempts.empty(), "an abandoned request was served");
        return 0;
    }
    // Every request is answered by one scan; only a failing device or a gender that is not a
    // whole number leaves it without a reply.
    FUZZ_CHECK(device.scans == (devicePresent ? 1 : 0),
               "the device was scanned " + std::to_string(device.scans) + " times");
    // Only with a present, non-throwing device that returns a guest does the reply carry a Guest
    // element.
    const bool guestGiven = devicePresent && device.hasGuest && !device.throws;
    const bool genderReads = platform::TryStrToInt(device.guest.Gender).has_value();
    FUZZ_CHECK(deviceError == (devicePresent && device.throws), "a device failure was not passed on");
    // A gender that does not read fails only when a guest was actually returned.
    FUZZ_CHECK(genderError == (guestGiven && !genderReads), "a gender that does not read was not passed on");
    std::string body;
    const bool replied = fuzzing::ReplyBody(connection.attempts, body);
    // A reply is found exactly when neither the device error nor the gender error was raised.
    FUZZ_CHECK(replied == !(deviceError || genderError), "a reply was written after a failure or missing without");
    if (!replied)
        return 0;

    if (!guestGiven) {
        // With no device or no guest, the reply must be this exact empty element, byte for byte.
        FUZZ_CHECK(body == "<PoliceResponse></PoliceResponse>", "the reply without a guest is " + body);
        return 0;
    }
    pugi::xml_document doc;
    FUZZ_CHECK(fuzzing::ParseReply(doc, body), "the reply is not well-formed XML: " + body);
    FUZZ_CHECK(fuzzing::Elements(doc).size() == 1 && doc.first_child() == doc.last_child(),
               "the reply is not one element");
    const pugi::xml_node root = doc.document_element();
    FUZZ_CHECK(std::string(root.name()) == "PoliceResponse", "the reply's root is " + std::string(root.name()));
    const std::vector<pugi::xml_node> children = fuzzing::Elements(root);
    FUZZ_CHECK(children.size() == 1 && std::string(children[0].name()) == "Guest", "the reply holds no one Guest");
    CheckGuest(children[0], device.guest);
    return 0;
}
