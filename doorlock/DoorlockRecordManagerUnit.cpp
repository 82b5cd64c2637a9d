#include "doorlock/DoorlockRecordManagerUnit.h"

#include <stdexcept>

namespace doorlock {

TDoorlockRecordManager::TDoorlockRecordManager() = default;
TDoorlockRecordManager::~TDoorlockRecordManager() = default;

void TDoorlockRecordManager::Open() { throw std::runtime_error("unable to open database file"); }

platform::TDateTime TDoorlockRecordManager::GetLastCheckInTime(const std::string &) { return 0; }
void TDoorlockRecordManager::UpdateLastCheckInTime(const std::string &, platform::TDateTime) {}
void TDoorlockRecordManager::InsertRoom(const std::string &, platform::TDateTime) {}
void TDoorlockRecordManager::AddIssueCardRecord(const std::string &, const std::string &, const std::string &,
                                                std::int32_t, platform::TDateTime, platform::TDateTime,
                                                platform::TDateTime, bool, const std::string &, platform::TDateTime)
{
}

} // namespace doorlock
