#include "member/VeliskMemberUnit.h"

namespace member {

TVeliskMember::TVeliskMember(std::function<void()> showOptionDialog) : showOptionDialog_(std::move(showOptionDialog)) {}

void TVeliskMember::ShowOptionDialog()
{
    if (showOptionDialog_)
        showOptionDialog_();
}

} // namespace member
