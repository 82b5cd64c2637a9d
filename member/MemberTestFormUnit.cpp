#include "member/MemberTestFormUnit.h"

namespace member {

void ShowMemberTestDialog() {}

} // namespace member
