// The two exit forms: exit_routine puts back the start drive and directory
// before the process ends, short_exit leaves them as they are. Run in a child
// process each (death tests), with an exit-time function that reports where
// the run stands when it ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos.hpp"
#include "cadensav/exit_forms.hpp"

namespace {

void report_where_the_run_ends() {
    dos::write_stderr("ends on drive " + std::string(1, static_cast<char>('A' + dos::current_drive())) +
                      " in " + dos::current_directory() + "\n");
}

class ExitForms : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/exit-forms-XXXXXX";
        root = mkdtemp(pattern);
        for (const char* dir : {"/c", "/c/work", "/c/fprot", "/d", "/d/keep"}) mkdir((root + dir).c_str(), 0755);
    }
    void TearDown() override { (void)system(("rm -rf " + root).c_str()); }

    // In the child: the machine started in C:\WORK, then the run wandered to D:\KEEP.
    void start_and_wander() {
        setenv("DOS_DRIVES", ("C=" + root + "/c;D=" + root + "/d;Z=/").c_str(), 1);
        if (chdir((root + "/c/work").c_str()) != 0) abort();
        char name[] = "cadensav";
        char* argv[] = {name, nullptr};
        if (!dos::start(1, argv).empty()) abort();
        start = {false, dos::current_drive(), dos::current_directory()};
        dos::change_directory("C:\\FPROT");
        dos::select_drive(3);
        dos::change_directory("D:\\KEEP");
        dos::register_at_exit(report_where_the_run_ends);
    }

    std::string root;
    cadensav::start_state start;
};

TEST_F(ExitForms, ExitRoutinePutsBackTheStartDriveAndDirectory) {
    EXPECT_EXIT(
        {
            start_and_wander();
            cadensav::exit_routine(202, start);
        },
        ::testing::ExitedWithCode(202), "ends on drive C in C:\\\\work\n");
}

TEST_F(ExitForms, ShortExitLeavesThemAsTheyAre) {
    EXPECT_EXIT(
        {
            start_and_wander();
            cadensav::short_exit(201);
        },
        ::testing::ExitedWithCode(201), "ends on drive D in D:\\\\keep\n");
}

TEST_F(ExitForms, ExitRoutinePutsBackTheBreakSetting) {
    EXPECT_EXIT(
        {
            start_and_wander();
            start.start_break = true;
            dos::set_break_setting(false);
            dos::register_at_exit([] { dos::write_stderr(dos::break_setting() ? "BREAK on\n" : "BREAK off\n"); });
            cadensav::exit_routine(203, start);
        },
        ::testing::ExitedWithCode(203), "BREAK on\n");
}

}  // namespace
