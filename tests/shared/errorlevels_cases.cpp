// The errorlevels every build ends with: the scanner's result handed on, the
// scheduler's own for a log it cannot write (201), a scanner that is not one
// (202), a bad interval (203), no scanner (204) and a modified program file
// (205); the checkout program beside the scheduler taking the scanner's
// place; and the longest command tail the scanner can be given.
#include "shared/host_cases.hpp"

namespace e2e {
namespace {

// One machine serves the whole list, so each turn must clear what the last one left behind. The
// values end at 255, the largest an exit status byte can hold.
TEST_P(ErrorlevelsOnEachHost, TheScannersResultIsTheErrorlevelAndTheScannerGetsItsWordsAndCommand) {
    // Not 3 and 4: their panels lock the keyboard for good.
    for (const int result : {0, 1, 2, 5, 6, 7, 8, 9, 100, 200, 255}) {
        SCOPED_TRACE(result);
        // The turn for 0 comes first and stamps the log; left in place, that log would fail the
        // check at the end of the turn for 1.
        remove_tree(host().log());
        host().scanner_ends_with(result);
        // No key is typed at this run, so it has to end by itself even for results that put up a
        // waiting panel on the terminal.
        const host_run r = host().run("cadensav", {host().dos_name("c/fprot"), "/D-0", "/HARD", "/nomem"});
        EXPECT_EQ(r.result.status, exited(result)) << r.result.err;
        EXPECT_TRUE(r.scanned);
        // The folder and /D-0 stay with the scheduler. The other words arrive in their order and
        // with their case kept, and /COMMAND comes last.
        EXPECT_EQ(r.scanner_words, (std::vector<std::string>{"/HARD", "/nomem", "/COMMAND"}));
        EXPECT_EQ(exists(host().log()), result == 0) << "only a clean scan stamps the log";
    }
}

TEST_P(ErrorlevelsOnEachHost, TheSchedulersOwnErrorsEndWithTheirErrorlevelsAndRunNoScanner) {
    struct own_error {
        std::string name;
        std::vector<std::string> words;
        int errorlevel;
        std::string says;
        // True only for the full device: the log is stamped after a clean scan, so that error
        // shows when the scanner has already run. The other errors are found before it starts.
        bool scanned;
    };
    scratch_dir& scratch = host().scratch;
    scratch.make_dir("c/empty");
    // The file exists and may be executed, so the run must end with 202 for its name and not with
    // 204 for a missing scanner.
    scratch.write("c/fprot/OTHER.EXE", "", 0755);
    const std::string fprot = host().dos_name("c/fprot");
    const std::vector<own_error> cases = {
        {"a log on a full device",
         {fprot, host().full_device(), "/D-0"},
         201,
         "Cannot open the Log File " + in_capitals(host().full_device()),
         true},
        {"a scanner by another name",
         {fprot + "\\OTHER.EXE", "/D-0"},
         202,
         "The file parameter " + host().shown_name("c/fprot") + "\\OTHER.EXE is not the \"F-PROT\" program.",
         false},
        {"a bad interval", {fprot, "/D-X"}, 203, "The CADENSAV program has aborted!", false},
        {"no scanner in its folder", {host().dos_name("c/empty"), "/D-0"}, 204, "could not be found.", false},
    };
    for (const own_error& c : cases) {
        SCOPED_TRACE(c.name);
        const host_run r = host().run("cadensav", c.words);
        EXPECT_EQ(r.result.status, exited(c.errorlevel)) << r.result.out << r.result.err;
        // Both streams are searched as one text, so a case does not fix which of them carries the
        // message.
        EXPECT_NE((r.result.out + r.result.err).find(c.says), std::string::npos) << r.result.out << r.result.err;
        EXPECT_EQ(r.scanned, c.scanned);
    }
}

// The changed program file stays with this test, since SetUp makes a new machine for each one.
TEST_P(ErrorlevelsOnEachHost, AModifiedProgramFileEndsWith205BeforeAnyScan) {
    host().modify_scheduler();
    const host_run r = host().scheduler("/D-0");
    EXPECT_EQ(r.result.status, exited(205)) << r.result.err;
    EXPECT_FALSE(r.scanned);
    EXPECT_FALSE(exists(host().log()));
}

TEST_P(ErrorlevelsOnEachHost, TheCheckoutProgramBesideTakesTheScannersPlaceWithItsOwnLog) {
    host().remove_scanner();
    // This run comes first to show that nothing else can stand in for the scanner: the 0 further
    // down is then owed to the checkout program alone.
    const host_run without = host().scheduler("/D-0");
    EXPECT_EQ(without.result.status, exited(204)) << "no scanner, no checkout program: " << without.result.err;
    host().put_checkout_program_beside();
    const host_run with = host().scheduler("/D-0");
    EXPECT_EQ(with.result.status, exited(0)) << with.result.err;
    EXPECT_NE(with.result.err.find("DRYRUNNR  checkout program"), std::string::npos) << with.result.err;
    EXPECT_EQ(read_file(host().scratch / "c/work/DRYRUNNR.!LG").size(), 20u) << "the checkout program's own log";
    EXPECT_FALSE(exists(host().log()));
}

TEST_P(ErrorlevelsOnEachHost, CommandTailOf126CharactersRunsAnd127IsNotStarted) {
    // Each word and " /COMMAND" with one blank before each: 1 + 57, 1 + 58, 9 gives 126.
    const std::string first = "/" + std::string(56, 'a');
    const std::string second = "/" + std::string(57, 'b');
    const host_run fits = host().run("cadensav", {host().dos_name("c/fprot"), "/D-0", first, second});
    EXPECT_EQ(fits.result.status, exited(0)) << fits.result.err;
    EXPECT_EQ(fits.scanner_words, (std::vector<std::string>{first, second, "/COMMAND"}));

    // One more letter makes the first word 58 long: 1 + 58, 1 + 58, 9 gives 127. The scanner is
    // still in its folder, yet the run ends as if it were missing, with 204 and the same kind of
    // message.
    const host_run too_long = host().run("cadensav", {host().dos_name("c/fprot"), "/D-0", first + "a", second});
    EXPECT_EQ(too_long.result.status, exited(204)) << too_long.result.err;
    EXPECT_NE(too_long.result.err.find("The file " + host().shown_name("c/fprot") + "\\F-PROT could not be found."),
              std::string::npos)
        << too_long.result.err;
    EXPECT_FALSE(too_long.scanned);
}

}  // namespace
}  // namespace e2e
