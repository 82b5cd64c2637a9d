#pragma once
// The state of the test encoder library (FakeDoorlockLibrary.cpp): what the host passed, and the
// results to answer. Tests reach it through the library's FakeDoorlockState export.

#include <string>
#include <vector>

namespace fake_doorlock {

struct TState {
    std::vector<std::string> calls;   // the names of the exports called, in order
    std::vector<std::string> written; // doorlock_write_card's nine texts
    int isCopy = -1;                  // doorlock_write_card's is_copy
    long long cardNoOnEntry = -1;     // *card_no as the host passed it
    int result = 1;                   // what the card calls return
    long long cardNo = 0;             // what they set *card_no to
};

using TStateExport = TState *(*)();

} // namespace fake_doorlock
