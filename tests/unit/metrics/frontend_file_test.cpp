#include "cadensav-metrics/frontend_file.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "fprot/metrics_file.hpp"
#include "harness/case_names.hpp"

namespace {

using metrics::frontend_refusal;
using metrics::frontend_sample;
using metrics::read_frontend_file;

// Six lines give three samples: the HELP and TYPE lines and the blank one give none. The text has
// no checksum line and is accepted without it.
TEST(FrontendFile, GivesEverySampleWithItsLabelsAndValue) {
    const auto read = read_frontend_file(
        "# HELP fprot_scan_errorlevel The errorlevel.\n"
        "# TYPE fprot_scan_errorlevel gauge\n"
        "fprot_scan_errorlevel{target=\"C:\\\\ D:\\\\\"} 3\n"
        "\n"
        "fprot_scan_files{target=\"C:\\\\\",result=\"not_whole\"} 12\n"
        "fprot_scan_duration_seconds{target=\"A \\\"b\\\"\\nc\"} 1.5e+02\n");
    ASSERT_TRUE(std::holds_alternative<std::vector<frontend_sample>>(read));
    const auto& samples = std::get<std::vector<frontend_sample>>(read);
    // Stops on a wrong count, as the indexing below could run past the end.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].metric, "fprot_scan_errorlevel");
    EXPECT_EQ(samples[0].target, "C:\\ D:\\");
    // Values are kept as text in the file's own spelling: 1.5e+02 below does not become 150.
    EXPECT_EQ(samples[0].value, "3");
    EXPECT_EQ(samples[1].result, "not_whole");
    EXPECT_EQ(samples[1].value, "12");
    EXPECT_EQ(samples[2].target, "A \"b\"\nc");
    EXPECT_EQ(samples[2].value, "1.5e+02");
}

TEST(FrontendFile, ControlBytesOfATargetAreShownAsQuestionMarks) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL from ending the literal. ESC, NUL and DEL each become one
    // question mark, while the printable "[2J" after the ESC stays.
    const auto read = read_frontend_file("fprot_scan_errorlevel{target=\"C:\\\\A\x1B[2J\0B\x7F\"} 3\n"s);
    ASSERT_TRUE(std::holds_alternative<std::vector<frontend_sample>>(read));
    EXPECT_EQ(std::get<std::vector<frontend_sample>>(read).at(0).target, "C:\\A?[2J?B?");
}

struct refused_case {
    // Also gives the test its name through from_words, so no two rows may share it: GoogleTest
    // does not accept duplicate names in a suite.
    const char* name;
    std::string text;
    // Counted from 1.
    int line;
    const char* reason = nullptr;  // checked where given
};
// A failing case is shown by what it is.
void PrintTo(const refused_case& c, std::ostream* out) { *out << c.name; }

class RefusedFrontendFile : public ::testing::TestWithParam<refused_case> {};

TEST_P(RefusedFrontendFile, IsRefusedAtTheLineAtFault) {
    const refused_case& c = GetParam();
    const auto read = read_frontend_file(c.text);
    // Has to hold before the std::get calls below, which throw when the variant holds the samples
    // instead.
    ASSERT_TRUE(std::holds_alternative<frontend_refusal>(read)) << c.text;
    EXPECT_EQ(std::get<frontend_refusal>(read).line, c.line);
    if (c.reason != nullptr) {
        EXPECT_EQ(std::get<frontend_refusal>(read).reason, c.reason);
    }
}

const std::string good = "fprot_scan_errorlevel{target=\"C:\\\\\"} 0\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedFrontendFile,
    ::testing::Values(
        refused_case{"a metric of another program", good + "node_load1{target=\"x\"} 1\n", 2},
        refused_case{"a user label of its own", "fprot_scan_errorlevel{target=\"x\",user=\"root\"} 0\n", 1},
        refused_case{"a target twice", "fprot_scan_errorlevel{target=\"x\",target=\"y\"} 0\n", 1},
        refused_case{"no target", "fprot_scan_errorlevel{} 0\n", 1},
        refused_case{"no labels", "fprot_scan_errorlevel 0\n", 1},
        refused_case{"a result on a metric without one", "fprot_scan_errorlevel{target=\"x\",result=\"clean\"} 0\n", 1},
        refused_case{"files without a result", "fprot_scan_files{target=\"x\"} 0\n", 1},
        refused_case{"an unknown result", "fprot_scan_files{target=\"x\",result=\"gone\"} 0\n", 1},
        refused_case{"an unknown escape", "fprot_scan_errorlevel{target=\"\\t\"} 0\n", 1},
        refused_case{"an open quote", "fprot_scan_errorlevel{target=\"x} 0\n", 1},
        refused_case{"a label value not UTF-8", "fprot_scan_errorlevel{target=\"\xff\"} 0\n", 1},
        refused_case{"NaN", "fprot_scan_errorlevel{target=\"x\"} NaN\n", 1},
        refused_case{"Inf", "fprot_scan_errorlevel{target=\"x\"} +Inf\n", 1},
        refused_case{"a timestamp after the value", "fprot_scan_errorlevel{target=\"x\"} 0 1700000000000\n", 1},
        refused_case{"a value with a trailing dot", "fprot_scan_errorlevel{target=\"x\"} 1.\n", 1},
        refused_case{"no value", "fprot_scan_errorlevel{target=\"x\"}\n", 1},
        refused_case{"a series twice", good + good, 2},
        refused_case{"two targets that show as one",
                     good + "fprot_scan_errorlevel{target=\"C:\\\\\x01\"} 0\n" +
                         "fprot_scan_errorlevel{target=\"C:\\\\\x02\"} 0\n",
                     3, "a series twice"},
        // Each value as its metric may have it.
        refused_case{"an end of 1e999", good + "fprot_scan_end_timestamp_seconds{target=\"x\"} 1e999\n", 2,
                     "a value out of a double's range"},
        refused_case{"a duration of 9e308", "fprot_scan_duration_seconds{target=\"x\"} 9e308\n", 1,
                     "a value out of a double's range"},
        refused_case{"a database time of minus 1e309", "fprot_database_timestamp_seconds{target=\"x\"} -1e309\n", 1,
                     "a value out of a double's range"},
        refused_case{"a file count of 401 digits",
                     "fprot_scan_files{target=\"x\",result=\"clean\"} " + std::string(401, '9') + "\n", 1,
                     "a count that is not a whole number from 0 to 2^53"},
        refused_case{"a database version with a fraction", "fprot_database_version{target=\"x\"} 27500.5\n", 1,
                     "a count that is not a whole number from 0 to 2^53"},
        refused_case{"an errorlevel of 256", "fprot_scan_errorlevel{target=\"x\"} 256\n", 1,
                     "an errorlevel that is not a whole number from 0 to 255"},
        refused_case{"a database time before 1980", "fprot_database_timestamp_seconds{target=\"x\"} 86400\n", 1,
                     "a timestamp neither 0 nor from 1980 to 2200"},
        refused_case{"a last line without its end", good + "fprot_scan_duration_seconds{target=\"x\"} 1", 2}),
    [](const auto& info) { return case_names::from_words(info.param.name); });

// A file as the front end writes it, with its checksum, and that file
// damaged: cut short at a line end, a value changed, a line added, the
// checksum itself cut or changed. Every damaged one is refused at its
// checksum line, whatever its other lines hold.
struct damage_case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    std::string (*damage)(std::string text);
    const char* reason;
};
void PrintTo(const damage_case& c, std::ostream* out) { *out << c.name; }

// Writes two targets in two steps: the text for C: is handed back in when D: is written, and the
// result holds both. The scans differ in nothing but the target.
std::string as_written() {
    fprot::scan_metrics scan;
    scan.target = "C:\\";
    // The LL suffixes make the product 64 bits wide: 1.7e18 fits there but would overflow an int.
    scan.start_ns = 1700000000LL * 1000000000LL;
    scan.end_ns = scan.start_ns + 2000000000LL;
    scan.counts.files = 5;
    scan.counts.viruses = 1;
    // The errorlevel damage below searches for this 3, so the two must change together.
    scan.errorlevel = 3;
    const std::string first = fprot::metrics_text({}, scan);
    scan.target = "D:\\";
    return fprot::metrics_text(first, scan);
}

class DamagedFrontendFile : public ::testing::TestWithParam<damage_case> {};

// The counterpart to the damaged cases: unless the untouched text is accepted, their refusals
// would prove nothing about the damage.
TEST(DamagedFrontendFile, NoneAsWritten) {
    const auto read = read_frontend_file(as_written());
    ASSERT_TRUE(std::holds_alternative<std::vector<frontend_sample>>(read));
    // A lower bound, so a metric added to the writer does not break the test.
    EXPECT_GT(std::get<std::vector<frontend_sample>>(read).size(), 10u);
}

TEST_P(DamagedFrontendFile, IsRefusedAtItsChecksum) {
    const std::string written = as_written();
    const std::string damaged = GetParam().damage(written);
    // Catches a damage function that changed nothing, for instance because the text it looks for
    // is no longer written.
    ASSERT_NE(damaged, written);
    const auto read = read_frontend_file(damaged);
    ASSERT_TRUE(std::holds_alternative<frontend_refusal>(read)) << damaged;
    EXPECT_EQ(std::get<frontend_refusal>(read).line, 1);
    EXPECT_EQ(std::get<frontend_refusal>(read).reason, GetParam().reason);
}

// The first cut starts its search at size - 2, just before the final line end, so it finds the
// previous one and drops the whole last line.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFrontendFile,
    ::testing::Values(damage_case{"cut at a line end",
                                  [](std::string t) { return t.substr(0, t.rfind('\n', t.size() - 2) + 1); },
                                  "its checksum does not match"},
                      damage_case{"an errorlevel changed",
                                  [](std::string t) {
                                      // The target is part of the search because D: has an
                                      // errorlevel of 3 too.
                                      const std::size_t at = t.find("fprot_scan_errorlevel{target=\"C:\\\\\"} 3\n");
                                      // 0 is a valid errorlevel, so the line still reads well and
                                      // the checksum alone gives the change away.
                                      return at == std::string::npos ? t : t.replace(t.find(" 3", at), 2, " 0");
                                  },
                                  "its checksum does not match"},
                      damage_case{"a line added",
                                  [](std::string t) { return t + "fprot_scan_errorlevel{target=\"E:\\\\\"} 0\n"; },
                                  "its checksum does not match"},
                      damage_case{"the checksum changed",
                                  [](std::string t) {
                                      t[t.find('\n') - 1] ^= 1;
                                      return t;
                                  },
                                  "its checksum does not match"},
                      damage_case{"cut inside the checksum", [](std::string t) { return t.substr(0, 25); },
                                  "it is cut short in its checksum"}),
    [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace
