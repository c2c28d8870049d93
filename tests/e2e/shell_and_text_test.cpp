// The programs as a user's shell runs them: in the background of a shell with
// job control, and with words holding characters that code page 437 lacks.
#include <string>
#include <vector>

#include "program_texts.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class ShellAndText : public suite_test {
protected:
    // An interactive bash with job control on the 80x25 terminal, in C:\WORK,
    // with the scheduler's path in $CADENSAV.
    terminal shell() {
        command cmd = program("cadensav", {});
        cmd.program = "/bin/bash";
        cmd.args = {"--norc", "--noprofile", "-i"};
        cmd.env.set("PS1", "$ ").set("CADENSAV", scratch / "c/tools/cadensav");
        return terminal(cmd);
    }
};

TEST_F(ShellAndText, RunStartedInTheBackgroundRunsToItsEnd) {
    const fake_scanner fprot = scanner(0);
    terminal t = shell();
    ASSERT_TRUE(t.wait_for_text("$"));
    // Due, then not due: both run in the background and end with 0.
    t.send("\"$CADENSAV\" 'C:\\FPROT' /D-1 </dev/null >due.out 2>&1 & wait $!; echo \"due rc=$?\"\r");
    ASSERT_TRUE(t.wait_for_text("due rc=0", 15s));
    t.send("\"$CADENSAV\" 'C:\\FPROT' /D-1 </dev/null >again.out 2>&1 & wait $!; echo \"again rc=$?\"\r");
    ASSERT_TRUE(t.wait_for_text("again rc=0", 15s));
    EXPECT_EQ(t.screen_text().find("Stopped"), std::string::npos) << t.screen_text();
    EXPECT_EQ(fprot.runs(), 1);
    EXPECT_NE(read_file(scratch / "c/work/due.out").find(scheduler_clean), std::string::npos);
    EXPECT_NE(read_file(scratch / "c/work/again.out").find(scheduler_date_not_due), std::string::npos);
    t.send("exit\r");
    EXPECT_EQ(t.wait_for_exit(), exited(0));
}

TEST_F(ShellAndText, BackgroundRunThatNeedsAKeyWaitsStoppedUntilBroughtToTheForeground) {
    terminal t = shell();
    ASSERT_TRUE(t.wait_for_text("$"));
    t.send("\"$CADENSAV\" 'Q:\\FPROT' /D-0 &\r");
    ASSERT_TRUE(t.wait_for_text("Press any key to continue."));
    // The shell tells of the stop when asked, or at its next prompt.
    ASSERT_TRUE(t.wait_until([&] {
        t.send("jobs\r");
        return t.wait_for_text("Stopped", 1s);
    })) << "stopped for terminal input, as the shell stops any job";
    t.send("fg\r");
    ASSERT_TRUE(t.wait_for_text("There is no Q: drive."));
    t.send("x");
    t.send("echo \"rc=$?\"\r");
    EXPECT_TRUE(t.wait_for_text("rc=202"));
    t.send("exit\r");
    EXPECT_EQ(t.wait_for_exit(), exited(0));
}

TEST_F(ShellAndText, CharactersWithoutACodePageFormShowAsOneMarkEach) {
    const fake_scanner fprot = scanner(0);
    // A path word: one '?' for the euro sign, in the message and in no name.
    const run_result r = run("cadensav", {"C:\\WORK\\\xE2\x82\xACuro.lg", "/D-0"});
    EXPECT_EQ(r.status, exited(202)) << r.err;
    EXPECT_NE(r.err.find("     The file parameter C:\\WORK\\?URO.LG is not the \"F-PROT\" program.\n"),
              std::string::npos)
        << r.err;
    // The usage screen echoes the words so too.
    const run_result usage = run("cadensav", {"C:\\\xE2\x82\xAC\xF0\x9F\x98\x80", "/X-1"});
    EXPECT_EQ(usage.status, exited(203));
    EXPECT_NE(usage.out.find(" C:\\?? /X-1 /COMMAND"), std::string::npos) << usage.out;
    EXPECT_EQ(fprot.runs(), 0);
}

TEST_F(ShellAndText, ScannersOwnWordsReachItAsTyped) {
    const fake_scanner fprot = scanner(0);
    const std::vector<std::string> own_words = {"/REPORT=C:\\rapport-\xE2\x82\xAC.txt", "\xFF\xFE", "caf\xC3\xA9", "?"};
    std::vector<std::string> words = {"C:\\FPROT", "/D-0"};
    words.insert(words.end(), own_words.begin(), own_words.end());
    const run_result r = run("cadensav", words);
    EXPECT_EQ(r.status, exited(0)) << r.err;
    std::vector<std::string> expected = own_words;
    expected.push_back("/COMMAND");
    EXPECT_EQ(fprot.args(), expected);
}

}  // namespace
}  // namespace e2e
