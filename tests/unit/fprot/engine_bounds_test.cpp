// The engine timeout: always more than the time one file's scan may take.
#include <gtest/gtest.h>

#include "fprot/engine_bounds.hpp"
#include "harness/case_names.hpp"

namespace {

struct timeout_case {
    const char* name;
    long long scantime_s, asked_s;  // asked 0: unset
    long long used_s;
    bool refused;
};

void PrintTo(const timeout_case& c, std::ostream* out) { *out << c.name; }

const timeout_case timeout_cases[] = {
    {"unset with the default scan time", 120, 0, 180, false},
    {"unset with a long scan time", 600, 0, 660, false},
    {"more than the scan time", 120, 121, 121, false},
    {"small with a small scan time", 1, 3, 3, false},
    {"equal to the scan time", 120, 120, 180, true},
    {"less than the scan time", 120, 60, 180, true},
    {"less than a long scan time", 600, 300, 660, true},
};

class EngineTimeout : public ::testing::TestWithParam<timeout_case> {};

TEST_P(EngineTimeout, IsMoreThanTheScanTimeAndARefusalIsSaid) {
    const timeout_case& c = GetParam();
    fprot::settings s;
    s.max_scantime_ms = c.scantime_s * 1000;
    s.engine_timeout_ms = c.asked_s * 1000;
    const std::optional<std::string> line = fprot::settle_engine_timeout(s);
    EXPECT_EQ(s.engine_timeout_ms, c.used_s * 1000);
    EXPECT_GT(s.engine_timeout_ms, s.max_scantime_ms);
    ASSERT_EQ(line.has_value(), c.refused);
    if (line) {
        EXPECT_NE(line->find("FPROT_ENGINE_TIMEOUT=" + std::to_string(c.asked_s) + " is refused"), std::string::npos);
        EXPECT_NE(line->find(std::to_string(c.used_s) + " s is used."), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineTimeout, ::testing::ValuesIn(timeout_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace
