#pragma once
#include <string>

namespace police {

// The identity record of the guest being registered. The device creates and keeps it; callers
// read it and never release it.
struct TGuestInfo {
    std::string RoomNo;
    std::string EnterTime;
    std::string Reserved1; // the device's own; the host never reads it
    std::string IdCardNo;
    std::string Name;
    std::string Nationality;
    std::string Gender;    // a whole number written as text
    std::string Reserved2; // the device's own; the host never reads it
    std::string CountryCode;
    std::string ProvinceCode;
    std::string Address;
    std::string Birthday;
};

// The police identity device contract. The device itself is supplied from outside this program.
// Thread rule: callers reach it through its host::TDeviceMonitor, so its calls come one at a time.
class TBasePolice {
  public:
    virtual ~TBasePolice() = default;

    virtual void ShowOptionDialog() = 0;
    // The current guest's record, or none when there is no guest.
    virtual TGuestInfo *ScanGuest() = 0;
};

// The guest text of a record (the <Guest> element), or the empty text for none. Throws
// platform::EConvertError when Gender is not a whole number.
std::string GuestInfoToXml(const TGuestInfo *Guest);

} // namespace police
