#pragma once

namespace member {

// Creates the member test dialog without an owner, shows it modally and releases it.
void ShowMemberTestDialog();

} // namespace member
