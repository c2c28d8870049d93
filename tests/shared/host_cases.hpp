// The fixture of the tests every build shares: the host is the parameter, and
// each test program instantiates the shared suites for its own host with
// SUITE_SHARED_CASES_ON (the Linux build's e2e_tests, the Windows build's
// windows_tests; a further host adds its own).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "shared/host_machine.hpp"

namespace e2e {

class on_each_host : public ::testing::TestWithParam<host_kind> {
protected:
    void SetUp() override {
        machine = GetParam().make();
        const std::string missing = machine->missing();
        if (!missing.empty()) {
            const std::string& variable = GetParam().required_when_set;
            if (!variable.empty() && std::getenv(variable.c_str()) != nullptr)
                FAIL() << "the " << GetParam().name << " tests need " << missing;
            GTEST_SKIP() << "the " << GetParam().name << " tests need " << missing;
        }
        machine->prepare();
    }

    host_machine& host() { return *machine; }

private:
    std::unique_ptr<host_machine> machine;
};

inline std::string host_case_name(const ::testing::TestParamInfo<host_kind>& info) { return info.param.name; }

class ErrorlevelsOnEachHost : public on_each_host {};
class PanelsOnEachHost : public on_each_host {};
class ScheduleOnEachHost : public on_each_host {};

}  // namespace e2e

// Runs every shared suite on `kind`, a host_kind.
#define SUITE_SHARED_CASES_ON(kind)                                                                    \
    INSTANTIATE_TEST_SUITE_P(, ErrorlevelsOnEachHost, ::testing::Values(kind), ::e2e::host_case_name); \
    INSTANTIATE_TEST_SUITE_P(, PanelsOnEachHost, ::testing::Values(kind), ::e2e::host_case_name);      \
    INSTANTIATE_TEST_SUITE_P(, ScheduleOnEachHost, ::testing::Values(kind), ::e2e::host_case_name)
