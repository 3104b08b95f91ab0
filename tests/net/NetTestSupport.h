#pragma once
// What the net test programs share: the process set-up (NetTestSupport.cpp
// registers it) and a fixture whose requests go to the shared mock server.

#include "tests/support/MockServices.h"

#include <gtest/gtest.h>

namespace HVX::Testing {

class LocalServicesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    MockServices* server_ = nullptr;
};

}  // namespace HVX::Testing
