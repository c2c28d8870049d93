// An own engine that stops answering (stopped by a user who runs as the
// engine's user, or stuck in a file) holds the scan no longer than the
// engine timeout: it is ended, a new engine scans what it held, and a file
// that two engines in a row stalled holding is not scanned whole. Every
// file is listed once, and no handle is left open.
#include "front_end_fixture.hpp"
#include "harness/case_names.hpp"

namespace fake_front_end {
namespace {

const std::string stalled_line =
    "F-PROT: the engine process gave no answer for 180 s; a new engine scans the files it held.";

struct stall_case {
    const char* name;
    int stopped_engine;  // 0: none
    bool stopped_at_start;
    bool f2_stalls_every_engine;
    int errorlevel;
    int engines;
    int stalls;                      // lines that say an engine stalled
    std::vector<std::string> lines;  // of f0.txt to f4.txt as listed, and the lines of the end
    std::string summary;
};

void PrintTo(const stall_case& c, std::ostream* out) { *out << c.name; }

const std::string found = "f4.txt  Infection: Test.Marker";

const stall_case stall_cases[] = {
    {"an engine stopped after its self test is replaced and every file scanned",
     1,
     false,
     false,
     3,
     2,
     1,
     {found},
     "Scanned 5 files: 1 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."},
    {"an engine stopped before its self test is replaced and every file scanned",
     1,
     true,
     false,
     3,
     2,
     1,
     {found},
     "Scanned 5 files: 1 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."},
    // The files behind the one it is stuck in are answered by the next
    // engine: that one alone is not scanned whole.
    {"a file two engines in a row stall on is not scanned whole",
     0,
     false,
     true,
     3,
     3,
     2,
     {found, "f3.txt  OK", "f2.txt  Not scanned whole: over the scan time limit"},
     "Scanned 5 files: 1 infected, 0 suspicious, 0 errors; 0 not readable by this user, 1 not scanned whole."},
    {"a second engine stopped at its start leaves the held files not scanned",
     2,
     true,
     true,
     2,
     2,
     1,
     {"f2.txt  Not scanned: the engine process gave no answer for 180 s",
      "f4.txt  Not scanned: the engine process gave no answer for 180 s",
      "F-PROT: self-test failed: the engine process gave no answer for 180 s"},
     "Scanned 2 files: 0 infected, 0 suspicious, 3 errors; 0 not readable by this user, 0 not scanned whole."},
};

class EngineStalls : public FrontEndOnTheFakeHost, public ::testing::WithParamInterface<stall_case> {};

TEST_P(EngineStalls, TheScanGoesOnPastTheTimeoutAndListsEveryFileOnce) {
    const stall_case& c = GetParam();
    s.daemon_configuration.clear();
    s.max_scantime_ms = 120000;
    for (int i = 0; i < 5; ++i) fprot::fake::put_file("/c/data/f" + std::to_string(i) + ".txt", "text\n");
    fprot::fake::plant_answer("/c/data/f4.txt", fprot::fake::answer::found, "Test.Marker");
    if (c.f2_stalls_every_engine) fprot::fake::plant_answer("/c/data/f2.txt", fprot::fake::answer::none);
    fprot::fake::script().stopped_engine = c.stopped_engine;
    fprot::fake::script().stopped_at_start = c.stopped_at_start;

    const scan_result r = scan({"C:\\DATA", "/LIST"});

    EXPECT_EQ(r.errorlevel, c.errorlevel) << r.out;
    EXPECT_EQ(fprot::fake::engines_started(), c.engines) << r.out;
    EXPECT_EQ(times_in(r, stalled_line), static_cast<std::size_t>(c.stalls)) << r.out;
    for (const std::string& line : c.lines)
        EXPECT_TRUE(says(r, line.starts_with("F-PROT") ? line : "C:\\data\\" + line)) << r.out;
    EXPECT_TRUE(says(r, c.summary)) << r.out;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(times_in(r, "C:\\data\\f" + std::to_string(i) + ".txt  "), 1u) << r.out;
    EXPECT_EQ(fprot::fake::open_handles(), 0);
    EXPECT_EQ(fprot::fake::closed_twice(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineStalls, ::testing::ValuesIn(stall_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

// The engine's user, when not its own, and a refused timeout follow the
// engine's line, in that order; the refused timeout is not the one used.
TEST_F(FrontEndOnTheFakeHost, TheEngineUserAndARefusedTimeoutAreSaidAfterTheEngineLine) {
    s.daemon_configuration.clear();
    s.max_scantime_ms = 120000;
    s.engine_timeout_ms = 60000;
    fprot::fake::put_file("/c/data/f0.txt", "text\n");
    fprot::fake::plant_answer("/c/data/f0.txt", fprot::fake::answer::none);
    fprot::fake::script().engine_stand_in_user = "clamav";
    const scan_result r = scan({"C:\\DATA"});
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].rfind("F-PROT: scanning with ClamAV's engine", 0), 0u) << r.out;
    EXPECT_EQ(lines[1], "F-PROT: the engine runs as clamav: there is no user _fprot-engine.");
    EXPECT_EQ(lines[2],
              "F-PROT: FPROT_ENGINE_TIMEOUT=60 is refused: it must be more than the 120 s the engine may take to "
              "scan one file (FPROT_MAX_SCANTIME); 180 s is used.");
    EXPECT_TRUE(says(r, stalled_line)) << r.out;
}

}  // namespace
}  // namespace fake_front_end
