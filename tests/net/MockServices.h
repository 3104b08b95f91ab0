#pragma once
// The mock services' test side lives in tests/support; net test files still
// being changed elsewhere include it by this path.
#include "tests/support/MockServices.h"
