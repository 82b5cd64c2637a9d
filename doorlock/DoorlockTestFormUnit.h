#pragma once

namespace doorlock {

// Creates the door-lock test dialog without an owner, shows it modally and releases it.
void ShowDoorlockTestDialog();

} // namespace doorlock
