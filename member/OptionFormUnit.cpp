#include "member/OptionFormUnit.h"

namespace member {

void ShowOptionForm() {}

} // namespace member
