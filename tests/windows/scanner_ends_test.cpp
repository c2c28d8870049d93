// How the Windows build's scanner may end beyond a plain exit code, with a
// stand-in scanner of the Windows build's compiler: ended as Ctrl+C ends a
// console program, or by an exception; and leaving a program of its own
// running, which the scheduler does not leave behind.
#include <signal.h>

#include <cctype>
#include <string>

#include "process_view.hpp"
#include "wine_fixture.hpp"

namespace e2e {
namespace {

class WindowsScanner : public wine_test {
protected:
    void SetUp() override {
        wine_test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::string(SUITE_WINDOWS_STAND_IN).empty()) GTEST_SKIP() << "no mingw-w64 compiler for the stand-in";
        scratch.write("c/fprot/F-PROT.EXE", read_file(SUITE_WINDOWS_STAND_IN), 0755);
    }
};

struct ending_case {
    const char* name;
    const char* exit_code;  // as the stand-in ends
    int scan_result;        // termination type in the high byte, return code 0
};
void PrintTo(const ending_case& c, std::ostream* out) { *out << c.name; }

class ScannerEnding : public WindowsScanner, public ::testing::WithParamInterface<ending_case> {};

// Not a clean scan: the undefined-code panel with the whole scan result,
// errorlevel 1, and no log.
TEST_P(ScannerEnding, ShowsTheUndefinedCodePanelWithItsScanResultAndEndsWith1) {
    const ending_case& c = GetParam();
    command cmd = scheduler("/D-0");
    cmd.env.set("STAND_IN_EXIT", c.exit_code);
    const run_result r = run_piped(cmd, {.timeout = wine_timeout});
    EXPECT_EQ(r.status, exited(1)) << r.err;
    const std::string code_text = "ERROR CODE " + std::to_string(c.scan_result);
    const std::size_t at = r.err.find(code_text);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(r.err[at + code_text.size()]))) << r.err;
    EXPECT_FALSE(exists(log()));
}

INSTANTIATE_TEST_SUITE_P(WindowsScanner, ScannerEnding,
                         ::testing::Values(ending_case{"EndedByCtrlC", "0xC000013A", 256},
                                           ending_case{"EndedByAnAccessViolation", "0xC0000005", 512}),
                         [](const auto& info) { return std::string(info.param.name); });

// A scanner that started a program of its own and ended: that program is to
// end with the scan, not after it. Under Wine 8.0 it does not: the program is
// in a job (IsProcessInJob says so) and yet outlives the scheduler's end and
// its closing the job's last handle; disabled until that is understood.
TEST_F(WindowsScanner, DISABLED_AProgramTheScannerLeftRunningEndsWithTheScan) {
    const std::string record = scratch / "records/child.pid";
    scratch.make_dir("records");
    command cmd = scheduler("/D-0");
    cmd.env.set("STAND_IN_CHILD", dos_path(record));
    const run_result r = run_piped(cmd, {.timeout = wine_timeout});
    EXPECT_EQ(r.status, exited(0)) << r.err;
    ASSERT_TRUE(exists(record)) << "the stand-in started no child";
    const pid_t child = std::stoi(read_file(record));
    ASSERT_GT(child, 1);
    // Gone, or ended and not yet reaped where nobody reaps it.
    auto ended = [&] {
        const auto fields = stat_fields(child);
        return fields.empty() || fields[0] == "Z";
    };
    EXPECT_TRUE(eventually(ended, wine_timeout)) << "the scanner's child outlived the scheduler";
    if (!ended()) ::kill(child, SIGKILL);
}

}  // namespace
}  // namespace e2e
