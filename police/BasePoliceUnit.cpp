#include "police/BasePoliceUnit.h"

namespace police {

std::string GuestInfoToXml(const TGuestInfo *) { return ""; }

} // namespace police
