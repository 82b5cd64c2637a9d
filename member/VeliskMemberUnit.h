#pragma once
#include "member/BaseMemberUnit.h"

#include <functional>

namespace member {

// The card-reader member device.
class TVeliskMember : public TBaseMember {
public:
    // showOptionDialog runs the settings dialog (the forms layer supplies it).
    explicit TVeliskMember(std::function<void()> showOptionDialog);

    void ShowOptionDialog() override;

private:
    std::function<void()> showOptionDialog_;
};

} // namespace member
