#pragma once
#include "police/BasePoliceUnit.h"

#include <atomic>
#include <stdexcept>

namespace testing_support {

// A police device that hands out the record it is given and counts its scans and settings
// dialogs. Tests change it while connection threads use it, hence the atomics.
class TFakePolice : public police::TBasePolice {
  public:
    void ShowOptionDialog() override { ++optionDialogs; }
    police::TGuestInfo *ScanGuest() override
    {
        ++scans;
        if (fail)
            throw std::runtime_error("police device failed");
        return guest;
    }

    std::atomic<police::TGuestInfo *> guest{nullptr};
    std::atomic<bool> fail{false};
    std::atomic<int> scans{0};
    std::atomic<int> optionDialogs{0};
};

// A full record with Chinese texts, and its guest text written out by hand.
inline police::TGuestInfo SampleGuest()
{
    police::TGuestInfo g;
    g.RoomNo = "0812";
    g.EnterTime = "2026-12-15 09:05:07";
    g.Reserved1 = "unread 1";
    g.IdCardNo = "11010119900101123X";
    g.Name = "张三丰";
    g.Nationality = "汉";
    g.Gender = "1";
    g.Reserved2 = "unread 2";
    g.CountryCode = "CHN";
    g.ProvinceCode = "110000";
    g.Address = "北京市东城区";
    g.Birthday = "1990-01-01";
    return g;
}

inline const char *SampleGuestText()
{
    return "<Guest><RoomNo>0812</RoomNo><EnterTime>2026-12-15 09:05:07</EnterTime>"
           "<IdCardTypeID>11</IdCardTypeID><IdCardNo>11010119900101123X</IdCardNo><Name>张三丰</Name>"
           "<Nationality>汉</Nationality><GenderID>1</GenderID><SalutationID>2</SalutationID>"
           "<CountryCode>CHN</CountryCode><ProvinceCode>110000</ProvinceCode><Address>北京市东城区</Address>"
           "<Birthday>1990-01-01</Birthday></Guest>";
}

} // namespace testing_support
