/*
 * Checks the exact text made from a list of metrics: the order of its lines, the escaping of label
 * values and the replacement of control bytes.
 */
#include "cadensav-metrics/exposition.hpp"

#include <gtest/gtest.h>

namespace {

using metrics::exposition_text;

TEST(Exposition, WritesHelpAndTypeThenTheSamplesWithTheirLabelsEscaped) {
    const std::string text = exposition_text({
        {"a_seconds", "gauge", "When.", {{{{"log", "C:\\\"x\"\ny"}, {"user", "ann"}}, "12"}}},
        {"b_total", "gauge", "None yet.", {}},
    });
    // A metric without samples still gets its HELP and TYPE lines.
    EXPECT_EQ(text,
              "# HELP a_seconds When.\n"
              "# TYPE a_seconds gauge\n"
              "a_seconds{log=\"C:\\\\\\\"x\\\"\\ny\",user=\"ann\"} 12\n"
              "# HELP b_total None yet.\n"
              "# TYPE b_total gauge\n");
}

TEST(Exposition, NoLabelCarriesAControlByteButTheEscapedLineEnd) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL and what follows it in the string.
    const std::string text =
        exposition_text({{"a", "gauge", "A.", {{{{"file", "/home/e\x1B[2J\0\x7F\n/f"s}, {"user", "e\tve"}}, "1"}}}});
    EXPECT_EQ(text, "# HELP a A.\n# TYPE a gauge\na{file=\"/home/e?[2J??\\n/f\",user=\"e?ve\"} 1\n");
}

}  // namespace
