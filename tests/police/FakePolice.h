#pragma once
// The police fakes live in tests/common; this name stays for the host tests that include it.
#include "tests/common/FakePolice.h"
