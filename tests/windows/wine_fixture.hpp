// The machine the Windows-only tests start from: the Windows build's
// programs under Wine (wine_host.hpp), skipped or failed as the shared tests
// are when Wine or the programs are missing.
#pragma once

#include <gtest/gtest.h>

#include "wine_host.hpp"

namespace e2e {

class wine_test : public ::testing::Test, protected wine_host {
protected:
    void SetUp() override {
        const std::string lacking = missing();
        if (!lacking.empty()) {
            if (std::getenv("SUITE_REQUIRE_WINDOWS") != nullptr) FAIL() << "the Windows tests need " << lacking;
            GTEST_SKIP() << "the Windows tests need " << lacking;
        }
        prepare();
    }

    command scheduler(const std::string& interval) const { return scheduler_command(interval); }
};

}  // namespace e2e
