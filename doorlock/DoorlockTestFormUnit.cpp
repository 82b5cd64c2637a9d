#include "doorlock/DoorlockTestFormUnit.h"

namespace doorlock {

void ShowDoorlockTestDialog() {}

} // namespace doorlock
