#pragma once
#include "platform/Connection.h"

#include <string>
#include <vector>

namespace testing_support {

// Records every block a handler writes; can be told to fail its writes like a vanished client.
class TFakeConnection : public platform::TConnection {
  public:
    void Write(std::string_view bytes) override;

    std::vector<std::string> writes;
    bool failWrites = false;
};

} // namespace testing_support
