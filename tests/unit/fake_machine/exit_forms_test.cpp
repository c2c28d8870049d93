// The two exit forms: exit_routine puts back the start drive and directory
// before the process ends, short_exit leaves them as they are. On the fake
// machine, in a child process each (death tests: the forms end the process),
// with an exit-time function that reports where the run stands when it ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cadensav/exit_forms.hpp"
#include "platform/dos.hpp"
#include "platform/fake/machine.hpp"

namespace {

// On the test's own standard error, which the death test reads: the fake
// machine's streams stay in memory.
void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

void report_where_the_run_ends() {
    say("ends on drive " + std::string(1, static_cast<char>('A' + dos::current_drive())) + " in " +
        dos::current_directory() + "\n");
}

class ExitForms : public ::testing::Test {
protected:
    // The machine started in C:\WORK, then the run wandered to D:\KEEP.
    void SetUp() override {
        dos::fake::reset();
        dos::fake::add_drive(3);
        for (const char* folder : {"C:\\work", "C:\\fprot", "D:\\keep"}) dos::fake::make_folder(folder);
        dos::change_directory("C:\\work");
        char name[] = "cadensav";
        char* argv[] = {name, nullptr};
        ASSERT_TRUE(dos::start(1, argv).empty());
        start = {false, dos::current_drive(), dos::current_directory()};
        dos::change_directory("C:\\FPROT");
        dos::select_drive(3);
        dos::change_directory("D:\\keep");
        dos::register_at_exit(report_where_the_run_ends);
    }

    cadensav::start_state start;
};

TEST_F(ExitForms, ExitRoutinePutsBackTheStartDriveAndDirectory) {
    EXPECT_EXIT(cadensav::exit_routine(202, start), ::testing::ExitedWithCode(202), "ends on drive C in C:\\\\work\n");
}

TEST_F(ExitForms, ShortExitLeavesThemAsTheyAre) {
    EXPECT_EXIT(cadensav::short_exit(201), ::testing::ExitedWithCode(201), "ends on drive D in D:\\\\keep\n");
}

TEST_F(ExitForms, ExitRoutinePutsBackTheBreakSetting) {
    EXPECT_EXIT(
        {
            start.start_break = true;
            dos::set_break_setting(false);
            dos::register_at_exit([] { say(dos::break_setting() ? "BREAK on\n" : "BREAK off\n"); });
            cadensav::exit_routine(203, start);
        },
        ::testing::ExitedWithCode(203), "BREAK on\n");
}

}  // namespace
