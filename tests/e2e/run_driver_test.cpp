// The scheduler's run as a whole on Linux: where the scanner starts, the
// banner, the self-integrity check, the panel frame.
#include <sys/stat.h>

#include "suite_fixture.hpp"

namespace e2e {
namespace {

class RunDriver : public suite_test {};

// The errorlevels and the scanner's words are in the shared tables
// (ErrorlevelsOnEachHost); where the scanner starts is Linux's own to say.
TEST_F(RunDriver, TheScannerStartsInTheStartDirectory) {
    const fake_scanner fprot = scanner(0);
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(fprot.cwd(), scratch / "c/work");
}

TEST_F(RunDriver, BannerGoesToStandardError) {
    scanner(0);
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
    EXPECT_EQ(r.err.rfind("\nCADENSAV  Version 4.00e\n\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("CADENSAV"), std::string::npos);
}

TEST_F(RunDriver, ModifiedProgramFileEndsWith205AfterAKey) {
    const fake_scanner fprot = scanner(0);
    modify_scheduler();
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    ASSERT_TRUE(t.wait_for_text("Press any key to continue."));
    EXPECT_TRUE(t.wait_for_text("■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■"));
    t.send("\x03");  // Ctrl+C changes nothing at the key wait
    EXPECT_EQ(t.wait_for_exit(std::chrono::milliseconds(300)).timed_out, true);
    t.send("\x1b[A");  // an extended key ends the wait after both its codes
    EXPECT_EQ(t.wait_for_exit(), exited(205));
    EXPECT_EQ(fprot.runs(), 0);
    // Its message's lines, byte for byte.
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
    EXPECT_EQ(r.status, exited(205));
    EXPECT_NE(r.err.find("   The CADENSAV program file has been modified.  It may carry a virus.\n"
                         "                      Please contact your PC or LAN Manager.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fprot.runs(), 0);
}

TEST_F(RunDriver, ProgramFileThatCannotBeReadEndsWith200) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to run a program as nobody";
#ifdef SUITE_PROGRAMS_SANITIZED
    // The sanitizer runtime reads its options from /proc/self, which the kernel
    // closes to a program its user cannot read.
    GTEST_SKIP() << "a sanitized program cannot start unreadable";
#endif
    const fake_scanner fprot = scanner(0);
    set_mode(scratch / "c/tools/cadensav", 0711);  // runnable, not readable, for nobody
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    cmd.as_nobody = true;
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(200)) << r.err;
    EXPECT_NE(r.err.find("          The program file C:\\tools\\cadensav could not be opened.\n"
                         "                      Please contact your PC or LAN Manager.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fprot.runs(), 0);
}

TEST_F(RunDriver, WorkingDirectoryOffEveryDriveEndsWith200AndSaysWhy) {
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    cmd.env.drives({{'C', scratch / "c/tools"}});
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(200));
    EXPECT_NE(r.err.find("lies on no drive of DOS_DRIVES"), std::string::npos) << r.err;
}

// Installed where no mapped drive reaches (/usr/local/bin, say), the programs
// run all the same: their folder is a drive of its own, the last free letter.
TEST_F(RunDriver, ProgramsInstalledOutsideEveryDriveGetADriveOfTheirOwn) {
    const std::string install = scratch.make_dir("usr/local/bin");
    for (const char* name : {"cadensav", "cadnq"}) copy_program(name, install, name);
    const fake_scanner fprot = scanner(0);
    command cmd = program("cadensav", {"C:\\FPROT", "/D-1"});
    cmd.program = install + "/cadensav";
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(fprot.runs(), 1);
    command quick = program("cadnq", {"C:\\WORK\\F-PROT.!LG", "/D-1"});
    quick.program = install + "/cadnq";
    const run_result q = run_piped(quick);
    EXPECT_EQ(q.status, exited(0)) << q.err;
    // The checkout program beside it is found there, on that drive.
    copy_program("dryrunnr", install, "DRYRUNNR.EXE");
    cmd.args = {"C:\\FPROT", "/D-0"};
    const run_result checkout = run_piped(cmd, {.input = std::string("0\n")});
    EXPECT_EQ(checkout.status, exited(0)) << checkout.err;
    EXPECT_NE(checkout.err.find("DRYRUNNR  checkout program"), std::string::npos) << checkout.err;
    EXPECT_TRUE(exists(scratch / "c/work/DRYRUNNR.!LG"));
    EXPECT_EQ(fprot.runs(), 1);
}

TEST_F(RunDriver, PanelBaseIsDrawnCellExact) {
    scanner(255);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    ASSERT_TRUE(t.wait_for_text("CADENSAV has stopped for a key to be pressed."));
    // The framed rectangle, columns 10 to 70 and rows 2 to 17, is white on blue.
    for (int row = 2; row <= 17; ++row)
        for (int column = 10; column <= 70; ++column) {
            ASSERT_EQ(t.foreground(column, row), 15) << column << "," << row;
            ASSERT_EQ(t.background(column, row), 1) << column << "," << row;
        }
    EXPECT_EQ(t.background(9, 5), 0);
    EXPECT_EQ(t.background(71, 5), 0);
    EXPECT_EQ(t.background(10, 18), 0);
    std::string top = "╔";
    for (int i = 0; i < 59; ++i) top += "═";
    EXPECT_EQ(t.text_at(10, 2, 61), top + "╗");
    EXPECT_EQ(t.char_at(10, 17), U'╚');
    EXPECT_EQ(t.char_at(70, 17), U'╝');
    EXPECT_EQ(t.char_at(40, 17), U'═');
    EXPECT_EQ(t.char_at(10, 5), U'╟');
    EXPECT_EQ(t.char_at(70, 5), U'╢');
    EXPECT_EQ(t.char_at(11, 5), U'─');
    EXPECT_EQ(t.char_at(69, 5), U'─');
    for (int row : {3, 4, 6, 16}) {
        EXPECT_EQ(t.char_at(10, row), U'║') << row;
        EXPECT_EQ(t.char_at(70, row), U'║') << row;
    }
    EXPECT_EQ(t.text_at(52, 4, 14), "ERROR CODE 255");
    EXPECT_EQ(t.char_at(66, 4), U' ') << "the label ends at column 65";
    EXPECT_NE(t.text_at(11, 4, 40).find("CADENSAV"), std::string::npos);
    t.send("x");
    EXPECT_EQ(t.wait_for_exit(), exited(255));
}

}  // namespace
}  // namespace e2e
