// Starting the scanner: the checkout program in its place, which file of the
// scanner's folder is started, the name check, the command tail limit.
#include "drawing_states.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

const std::string error_bar = "■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■\n";
const std::string key_prompt = "\n                           Press any key to continue.\n";
const std::string could_not_execute = "     Please contact your PC or LAN Manager.  F-PROT.EXE could not execute.\n";

// The whole message screen for a refused name, with the path put in as the caller gives it. Tests
// search for it inside standard error, so only the spacing within it matters.
std::string not_the_scanner(const std::string& scanner_path) {
    return error_bar + "     The file parameter " + scanner_path + " is not the \"F-PROT\" program.\n" +
           could_not_execute + key_prompt;
}

std::string not_found(const std::string& scanner_path) {
    return error_bar + "                The file " + scanner_path + " could not be found.\n" + could_not_execute +
           key_prompt;
}

class ScannerLaunch : public suite_test {
protected:
    // Puts the checkout program in C:\TOOLS under its DOS name and hands back the path, so that a
    // test can change the file's attributes.
    std::string checkout_program() { return copy_program("dryrunnr", scratch / "c/tools", "DRYRUNNR.EXE"); }
};

TEST_F(ScannerLaunch, CheckoutProgramBesideTheSchedulerRunsInTheScannersPlaceWithItsOwnLogFile) {
    // The scanner is installed and would succeed as well, so a count of 0 at the end shows that it
    // was passed over, not that it was missing.
    const fake_scanner fprot = scanner(0);
    checkout_program();
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-1"}, {.input = "0\n"});
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_NE(r.err.find("Command line received: /COMMAND\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "\nF-PROT found no viruses.\n");
    EXPECT_EQ(fprot.runs(), 0);
    EXPECT_TRUE(exists(scratch / "c/work/DRYRUNNR.!LG"));
    EXPECT_FALSE(exists(scratch / "c/work/F-PROT.!LG"));
}

TEST_F(ScannerLaunch, TheErrorlevelTypedAtTheCheckoutProgramIsTheScanResult) {
    checkout_program();
    // 7: the panel's pause prompt takes the next key, and no log file is written.
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-1", "/HARD"}, {.input = "7\nx"});
    EXPECT_EQ(r.status, exited(7)) << r.err;
    EXPECT_NE(r.err.find("Command line received: /HARD /COMMAND\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR CODE 7"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(scratch / "c/work/DRYRUNNR.!LG"));
}

TEST_F(ScannerLaunch, HiddenOrSystemCheckoutProgramIsNotFoundAndChangesNothing) {
    for (const char* attribute : {"0x2", "0x4"}) {
        SCOPED_TRACE(attribute);
        // A log file left by the first pass would make the second one not due under /D-1, and the
        // scanner would not run.
        remove_tree(scratch / "c/work/F-PROT.!LG");
        const fake_scanner fprot = scanner(0);
        set_dos_attrib(checkout_program(), attribute);
        // The 5 is there to catch a wrong start: had the checkout program run, 5 would be the exit
        // status instead of 0.
        const run_result r = run("cadensav", {"C:\\FPROT", "/D-1"}, {.input = "5\n"});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(r.err.find("Command line received"), std::string::npos) << r.err;
        EXPECT_EQ(fprot.runs(), 1);
        EXPECT_TRUE(exists(scratch / "c/work/F-PROT.!LG"));
        EXPECT_FALSE(exists(scratch / "c/work/DRYRUNNR.!LG"));
    }
}

TEST_F(ScannerLaunch, ScannerNamedByItsFolderIsFoundBareThenComThenExe) {
    const std::vector<std::string> names = {"F-PROT", "F-PROT.COM", "F-PROT.EXE"};
    std::vector<fake_scanner> fakes;
    for (const std::string& name : names) fakes.push_back(scanner(0, "c/fprot", name));
    // Each round proves one step of the search order. With all three files there F-PROT runs; once
    // it is gone F-PROT.COM does, and last F-PROT.EXE. /D-0 keeps each run due although the round
    // before it ended clean.
    for (std::size_t found = 0; found < names.size(); ++found) {
        SCOPED_TRACE(names[found]);
        const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fakes[i].runs(), i == found ? 1 : 0) << names[i];
        EXPECT_EQ(fakes[found].args(), std::vector<std::string>{"/COMMAND"});
        // Take away the one that ran: the next run must find the next.
        remove_tree(fakes[found].path);
        // Empty its run count, or the finished scanner would still show 1 in the next round, where
        // all but names[found] must show 0.
        write_file(fakes[found].runs_file, "", 0666);
    }
}

struct name_case {
    std::string word;  // the scanner path word, naming a fake scanner in C:\FPROT
    std::string file;  // the fake scanner's file name
    bool accepted;
};

// What the scheduler writes after a clean scan follows the scanner's output
// on the rows below it, whatever drawing state the scanner left: nothing it
// puts back before line output moves the cursor.
TEST_F(ScannerLaunch, LinesAfterTheScanFollowTheScannersOutputWhateverDrawingStateItLeft) {
    // The unchanged case must stay first: its pass supplies the first_row that the other passes
    // are compared with.
    std::vector<drawing_state> scanners = {{"nothing changed", ""}};
    for (const drawing_state& s : drawing_states_a_scanner_may_leave()) scanners.push_back(s);
    std::string first_row;  // the banner, as a scanner that changed nothing leaves it
    for (const drawing_state& s : scanners) {
        SCOPED_TRACE(s.name);
        remove_tree(scratch / "c/work/F-PROT.!LG");
        // Upper-case letters and digits look the same in the line-drawing set.
        make_fake_scanner(scratch / "c/fprot", scratch / "records",
                          {.exit_code = 0, .leaves_on_terminal = s.leaves + "SCANNED 1\r\nSCANNED 2\r\n"});
        terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
        ASSERT_EQ(t.wait_for_exit(), exited(0));
        // Search downwards and keep the last match. 0 means the line never appeared, and row 1
        // would leave no row above to read, hence the check for more than 1.
        int last_scanner_row = 0;
        for (int row = 1; row <= 25; ++row)
            if (t.row_text(row) == "SCANNED 2") last_scanner_row = row;
        ASSERT_GT(last_scanner_row, 1) << t.screen_text();
        EXPECT_EQ(t.row_text(last_scanner_row - 1), "SCANNED 1") << t.screen_text();
        // The scheduler's message begins with a line break, which gives the blank row. With
        // SCANNED 2 on row 10, row 11 is blank, the message is on row 12 and the cursor waits at
        // column 1 of row 13.
        EXPECT_EQ(t.row_text(last_scanner_row + 1), "") << t.screen_text();
        EXPECT_EQ(t.row_text(last_scanner_row + 2), "F-PROT found no viruses.") << t.screen_text();
        EXPECT_EQ(t.cursor(), (position{1, last_scanner_row + 3}));
        EXPECT_TRUE(t.cursor_visible());
        if (first_row.empty()) first_row = t.row_text(1);
        EXPECT_EQ(t.row_text(1), first_row) << "the rows above are untouched\n" << t.screen_text();
        EXPECT_TRUE(exists(scratch / "c/work/F-PROT.!LG"));
    }
}

TEST_F(ScannerLaunch, OnlyTheScannersOrTheCheckoutProgramsNameIsRun) {
    // The name without its extension is cut to eight characters and then compared. F-PROTX has
    // seven, keeps its X and is refused; DRYRUNNRX has nine, loses its X and passes.
    const std::vector<name_case> cases = {
        {"C:\\FPROT\\SCAN.EXE", "SCAN.EXE", false},
        {"C:\\FPROT\\FPROT.EXE", "FPROT.EXE", false},
        {"C:\\FPROT\\F-PROTX.EXE", "F-PROTX.EXE", false},
        {"C:\\FPROT\\F-PROT.BAT", "F-PROT.BAT", true},  // the extension is not looked at
        {"C:\\FPROT\\DRYRUNNR.EXE", "DRYRUNNR.EXE", true},
        {"C:\\FPROT\\DRYRUNNRX.EXE", "DRYRUNNRX.EXE", true},  // names are cut to eight characters
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.word);
        const fake_scanner fake = scanner(0, "c/fprot", c.file);
        const run_result r = run("cadensav", {c.word, "/D-0"});
        EXPECT_EQ(fake.runs(), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(r.status, exited(0)) << r.err;
            EXPECT_EQ(r.out, "\nF-PROT found no viruses.\n");
        } else {
            // The refusal comes before the loading message and before anything is started, so
            // neither Please Wait. nor any standard output may appear.
            EXPECT_EQ(r.status, exited(202));
            EXPECT_NE(r.err.find(not_the_scanner(c.word)), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("Please Wait."), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(ScannerLaunch, ScannerFileThatIsNotThereOrCannotBeStartedEndsWith204AndLeavesNoLogFile) {
    // The missing file has to be tried first, because the second pass puts one in the folder.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "a file that is not runnable" : "no file");
        if (present) set_mode(scanner(0).path, 0644);
        const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
        EXPECT_EQ(r.status, exited(204));
        // Both causes give the same message, naming the folder completed with the bare F-PROT,
        // without an extension.
        EXPECT_NE(r.err.find("Please Wait.  Loading F-PROT program.\n" + not_found("C:\\FPROT\\F-PROT")),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(scratch / "c/work/F-PROT.!LG"));
    }
}

}  // namespace
}  // namespace e2e
