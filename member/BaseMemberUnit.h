#pragma once
#include <cstdint>
#include <string>

namespace member {

// The member-card device contract. Every operation has a working default, so a bare
// TBaseMember is a usable device that refuses every card operation. No operation throws for a
// card or reader failure: it returns false and logs its reason.
// Thread rule: callers reach the device only through its host::TDeviceMonitor, one call at a time.
class TBaseMember {
  public:
    virtual ~TBaseMember() = default;

    virtual void ShowOptionDialog() {}
    virtual bool OpenDevice() { return false; }
    virtual bool CloseDevice() { return false; }
    virtual bool IsReady() { return false; }
    virtual void Beep() {}
    virtual bool WriteCard(const std::string &CardNo, const std::string &Extra1, const std::string &Extra2,
                           const std::string &Extra3, std::int32_t Channel)
    {
        (void)CardNo, (void)Extra1, (void)Extra2, (void)Extra3, (void)Channel;
        return false;
    }
    // The outputs are empty when the call starts; those the device does not fill stay empty.
    virtual bool ReadCard(bool ReadFlag, std::string &CardNo, std::string &Password, std::string &ExpireDate,
                          std::string &GuestName, std::string &Score, std::int32_t Channel)
    {
        (void)ReadFlag, (void)CardNo, (void)Password, (void)ExpireDate, (void)GuestName, (void)Score, (void)Channel;
        return false;
    }
};

} // namespace member
