/*
 * Keeps a copy of each written block in writes, or throws before recording anything when
 * failWrites is set.
 */
#include "tests/common/FakeConnection.h"

#include <stdexcept>

namespace testing_support {

void TFakeConnection::Write(std::string_view bytes)
{
    if (failWrites)
        throw std::runtime_error("connection closed by peer");
    writes.emplace_back(bytes);
}

} // namespace testing_support
