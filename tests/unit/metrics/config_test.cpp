/*
 * Checks how the exporter's configuration text becomes two lists of file globs. read_config
 * returns a variant: either the sources, with logs and front-end files kept apart, or an error
 * that carries the number of the line at fault. Each test asserts which alternative it holds
 * before it takes it out, because std::get throws on the wrong one. The built-in text goes through
 * the same reader as a user's own.
 */
#include "cadensav-metrics/config.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "harness/case_names.hpp"

namespace {

using metrics::config_error;
using metrics::read_config;
using metrics::sources;

// The .!LG names go to the logs and the .prom name to the front ends, in the order of the text.
// Blanks around a path, comments and empty lines are dropped, and the last line needs no line
// feed.
TEST(MetricsConfig, SortsLogsFromFrontEndFilesByTheirNames) {
    const auto read = read_config("# logs\n  /home/*/F-PROT.!LG  \n\n/var/x/*.prom\n/root/LOG.!LG");
    ASSERT_TRUE(std::holds_alternative<sources>(read));
    const sources& s = std::get<sources>(read);
    EXPECT_EQ(s.log_globs, (std::vector<std::string>{"/home/*/F-PROT.!LG", "/root/LOG.!LG"}));
    EXPECT_EQ(s.frontend_globs, (std::vector<std::string>{"/var/x/*.prom"}));
}

TEST(MetricsConfig, TheBuiltInOneReadsTheSchedulersAndTheFrontEndsFiles) {
    const auto read = read_config(metrics::default_config_text);
    ASSERT_TRUE(std::holds_alternative<sources>(read));
    const sources& s = std::get<sources>(read);
    EXPECT_EQ(s.log_globs,
              (std::vector<std::string>{"/root/F-PROT.!LG", "/home/*/F-PROT.!LG", "/var/lib/cadensav/F-PROT.!LG"}));
    EXPECT_EQ(s.frontend_globs,
              (std::vector<std::string>{"/home/*/.cache/cadensav/fprot.prom", "/var/cache/cadensav/fprot.prom",
                                        "/var/lib/cadensav/fprot.prom"}));
}

struct bad_line {
    const char* name;
    const char* text;
    int line;
};
// A failing case is shown by what it is.
void PrintTo(const bad_line& c, std::ostream* out) { *out << c.name; }

class BadMetricsConfig : public ::testing::TestWithParam<bad_line> {};

TEST_P(BadMetricsConfig, NamesTheLine) {
    const auto read = read_config(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<config_error>(read));
    EXPECT_EQ(std::get<config_error>(read).line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Lines, BadMetricsConfig,
                         ::testing::Values(bad_line{"relative", "/a/B.!LG\nhome/B.!LG\n", 2},
                                           bad_line{"a folder", "/home/\n", 1},
                                           bad_line{"dot dot", "# c\n/home/../etc/B.!LG\n", 2},
                                           bad_line{"dot", "/home/./B.!LG\n", 1}),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace
