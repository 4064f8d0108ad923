#pragma once

// The virtual X server of a GoogleTest process: started before its first test, stopped after
// its last. A test file registers it once:
//   const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

#include "XvfbServer.h"

#include <gtest/gtest.h>
#include <string>

namespace gravelmor::testing {

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.start(error)) << error;
    }
    void TearDown() override { server_.stop(); }

private:
    XvfbServer server_;
};

} // namespace gravelmor::testing
