#pragma once

namespace member {

// Creates the card-reader settings dialog, shows it modally and releases it.
void ShowOptionForm();

} // namespace member
