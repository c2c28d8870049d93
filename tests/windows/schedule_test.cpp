// The Windows build's schedule under Wine beyond the shared tables
// (ScheduleOnEachHost): NUL as the log, and the log record the same 20 bytes
// as the Linux build's, each build reading the other's.
#include "program_texts.hpp"
#include "wine_fixture.hpp"

namespace e2e {
namespace {

class WindowsSchedule : public wine_test {};

TEST_F(WindowsSchedule, ANulLogIsADeviceThatIsSimplyWrittenTo) {
    // Found in every folder, NUL is no log: every run is due and its stamp goes nowhere.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const run_result r = run_piped(windows("CADENSAV.EXE", {dos_path(scratch / "c/fprot"), "NUL", "/D-1"}),
                                       {.input = std::string("0\n"), .timeout = wine_timeout});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(r.out, scheduler_clean);
    }
    const run_result quick = run_piped(windows("CADNQ.EXE", {"NUL", "/D-1"}), {.timeout = wine_timeout});
    EXPECT_EQ(quick.status, exited(1));
    EXPECT_EQ(quick.out, quick_not_found);
}

TEST_F(WindowsSchedule, BothBuildsWriteTheSameRecordAndReadEachOthers) {
    // The Windows scheduler's stamp, read by the Linux quick checker.
    ASSERT_EQ(scheduler_answered("/D-1", 0).status, exited(0));
    const std::string windows_record = read_file(log());
    command linux_quick{.program = program_path("cadnq"), .args = {"F-PROT.!LG", "/D-1"}, .cwd = scratch / "c/work"};
    linux_quick.env.drives({{'C', scratch / "c"}}).fixed_clock(clock);
    const run_result by_linux = run_piped(linux_quick);
    EXPECT_EQ(by_linux.status, exited(0)) << by_linux.out;
    EXPECT_EQ(by_linux.out, quick_date_not_exceeded);

    // The Linux scheduler's stamp at the same moment: the same 20 bytes, read
    // by the Windows quick checker.
    remove_tree(log());
    scratch.write("c/fprot/F-PROT", "#!/bin/sh\nexit 0\n", 0755);
    command linux_scan{.program = program_path("cadensav"), .args = {"C:\\FPROT", "/D-1"}, .cwd = scratch / "c/work"};
    linux_scan.env.drives({{'C', scratch / "c"}}).fixed_clock(clock);
    ASSERT_EQ(run_piped(linux_scan).status, exited(0));
    EXPECT_EQ(read_file(log()), windows_record);
    const run_result by_windows = run_piped(windows("CADNQ.EXE", {"F-PROT.!LG", "/D-1"}), {.timeout = wine_timeout});
    EXPECT_EQ(by_windows.status, exited(0)) << by_windows.out;
    EXPECT_EQ(by_windows.out, quick_date_not_exceeded);
}

}  // namespace
}  // namespace e2e
