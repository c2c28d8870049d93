// A metrics file damaged since the last scan wrote it (cut short at a line
// end, a value changed): the next scan says so among its first lines, in
// their documented order, keeps every series that can still be read, and
// writes the file whole again.
#include "fprot/metrics_checksum.hpp"
#include "front_end_fixture.hpp"
#include "harness/case_names.hpp"

namespace fake_front_end {
namespace {

const std::string metrics_path = "/cache/cadensav/fprot.prom";

struct damage_case {
    const char* name;
    std::string (*damage)(const std::string& text);
};
void PrintTo(const damage_case& c, std::ostream* out) { *out << c.name; }

class DamagedMetricsFile : public FrontEndOnTheFakeHost, public ::testing::WithParamInterface<damage_case> {};

// The lines of a scan's output, each without its end.
std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

TEST_P(DamagedMetricsFile, IsSaidFirstAndWhatCanBeReadIsKept) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    fprot::fake::put_file("/c/other/bad.txt", "marked\n");
    fprot::fake::plant_answer("/c/other/bad.txt", fprot::fake::answer::found, "Fake.Virus");
    ASSERT_EQ(scan({"C:\\OTHER"}).errorlevel, 3);
    ASSERT_EQ(scan({"C:\\DATA"}).errorlevel, 0);
    const std::string written = *fprot::fake::file_bytes(metrics_path);
    ASSERT_EQ(fprot::metrics::checksum_damage(written), "");
    fprot::fake::rewrite_file(metrics_path, GetParam().damage(written));
    // The memory distrusted too: its line comes first.
    fprot::fake::set_mode("/cache/cadensav/clean-files", 0606);

    const scan_result r = scan({"C:\\DATA"});

    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[1],
              "F-PROT: the memory of clean files is not trusted: others may write to it; every file is scanned.");
    EXPECT_EQ(lines[2],
              "F-PROT: the metrics file is damaged: its checksum does not match; what can be read of it is kept.");
    const std::string now = *fprot::fake::file_bytes(metrics_path);
    EXPECT_EQ(fprot::metrics::checksum_damage(now), "");
    EXPECT_NE(now.find("fprot_scan_errorlevel{target=\"C:\\\\OTHER\"} 3\n"), std::string::npos) << now;
    EXPECT_NE(now.find("fprot_scan_errorlevel{target=\"C:\\\\DATA\"} 0\n"), std::string::npos) << now;
    const scan_result next = scan({"C:\\DATA"});
    EXPECT_EQ(next.out.find("metrics file"), std::string::npos) << next.out;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedMetricsFile,
    ::testing::Values(damage_case{"cut at a line end",
                                  [](const std::string& t) {
                                      const std::size_t line = t.find("fprot_scan_errorlevel{target=\"C:\\\\OTHER\"}");
                                      return t.substr(0, t.find('\n', line) + 1);
                                  }},
                      damage_case{"a value changed",
                                  [](const std::string& t) {
                                      std::string changed = t;
                                      const std::size_t line =
                                          t.find("fprot_scan_files{target=\"C:\\\\OTHER\",result=\"clean\"}");
                                      changed[t.find('}', line) + 2] = '7';
                                      return changed;
                                  }}),
    [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace
}  // namespace fake_front_end
