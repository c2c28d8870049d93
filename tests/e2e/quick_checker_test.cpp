// The quick checker against logs the scheduler wrote: its answers and
// errorlevels, the same verdicts as the scheduler where both apply, and the
// logs it reads that the scheduler does not.
#include <string>
#include <vector>

#include "program_texts.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

// Runs the quick checker at a chosen time against a log stamped at another, and holds its standard
// output, standard error and errorlevel to exact values. A test stamps a log through the fixture,
// may then rewrite, hide or lock it, and asks through quick_with or quick_at; expect_answer judges
// the result. Where the scheduler is asked too, a fake scanner's run count shows whether it found
// a scan due. Both programs share one log, so checks that it is unchanged come before the
// scheduler's turn.
class QuickChecker : public suite_test {
protected:
    // The asked time goes into the fixture's clock before the start, since run is given no time of
    // its own. The words pass through as they are, so a test can leave out the log path or give an
    // odd one.
    run_result quick_with(const std::string& when, std::vector<std::string> args) {
        clock = when;
        return run("cadnq", std::move(args));
    }

    // Both streams are compared whole, so a stray diagnostic beside the banner fails as surely as
    // a wrong answer. The checks are EXPECTs: one mismatch still lets the others report.
    void expect_answer(const run_result& r, const std::string& lines, int errorlevel) {
        EXPECT_EQ(r.status, exited(errorlevel)) << r.err;
        EXPECT_EQ(r.out, lines);
        EXPECT_EQ(r.err, quick_banner);
    }
};

TEST_F(QuickChecker, AnswersWithItsLinesAndAgreesWithTheScheduler) {
    struct answer_case {
        std::vector<std::string> args;  // after the log path C:\WORK\F-PROT.!LG
        const char* stamped;
        const char* asked;
        const std::string& lines;
        int errorlevel;
        // When false, the case ends after the checker's part. The scheduler is given the first
        // interval word alone, so the row with trailing junk can still be true.
        bool scheduler_takes_it;  // the scheduler accepts the same interval parameter
    };
    // Hours and minutes add up: /T-1:90 is 60 + 90 = 150 minutes, so a 10:15 stamp is passed at
    // 12:45. Seconds of the stamp are dropped: from 10:15:30, /T-36 is passed at 22:15:00, half a
    // minute short of 36 hours. Dates count midnights, so /D-1 is passed one minute after 23:59.
    // The largest time accepted is 35791394 * 60 + 7 = 2147483647 minutes. In XT+5 the second
    // character alone picks the mode, and 5 hours lead to 15:15.
    const answer_case cases[] = {
        {{"/D-1"}, "2026-06-01 00:01:00", "2026-06-01 23:59:00", quick_date_not_exceeded, 0, true},
        {{"/D-1"}, "2026-06-01 00:01:00", "2026-06-02 00:00:00", quick_exceeded, 1, true},
        {{"/d-2"}, "2026-06-01 10:15:00", "2026-06-02 23:59:00", quick_date_not_exceeded, 0, true},
        {{"/D-2"}, "2026-06-01 10:15:00", "2026-06-03 00:00:00", quick_exceeded, 1, true},
        {{"/D-1"}, "2024-12-31 23:00:00", "2025-01-01 00:00:00", quick_exceeded, 1, true},
        {{"/D-732"}, "1995-12-31 12:00:00", "1998-01-01 12:00:00", quick_date_not_exceeded, 0, true},
        // Ties count as passed: exactly 36 hours after the stamped minute.
        {{"/T-36"}, "2026-06-01 10:15:00", "2026-06-02 22:14:00", quick_time_not_exceeded, 0, true},
        {{"/T-36"}, "2026-06-01 10:15:00", "2026-06-02 22:15:00", quick_exceeded, 1, true},
        {{"/t-36"}, "2026-06-01 10:15:00", "2026-06-02 22:14:00", quick_time_not_exceeded, 0, true},
        {{"/T-36"}, "2026-06-01 10:15:30", "2026-06-02 22:15:00", quick_exceeded, 1, true},
        {{"/T-2"}, "1996-12-31 23:00:00", "1997-01-01 00:59:00", quick_time_not_exceeded, 0, true},
        {{"/T-2"}, "1996-12-31 23:00:00", "1997-01-01 01:00:00", quick_exceeded, 1, true},
        {{"/T-1:90"}, "2026-06-01 10:15:00", "2026-06-01 12:44:00", quick_time_not_exceeded, 0, true},
        {{"/T-1:90"}, "2026-06-01 10:15:00", "2026-06-01 12:45:00", quick_exceeded, 1, true},
        {{"/T-0"}, "2026-06-01 10:15:00", "2026-06-01 10:15:00", quick_exceeded, 1, true},
        {{"/D-0"}, "2026-06-01 10:15:00", "2026-06-01 10:15:00", quick_exceeded, 1, true},
        {{"/D-2147483647"}, "2026-06-01 10:15:00", "2027-06-01 10:15:00", quick_date_not_exceeded, 0, true},
        {{"/T-35791394:7"}, "2026-06-01 10:15:00", "2027-06-01 10:15:00", quick_time_not_exceeded, 0, true},
        // The quick checker's own, lenient reading of the parameter.
        {{"/T-:30"}, "2026-06-01 10:15:00", "2026-06-01 10:44:00", quick_time_not_exceeded, 0, false},
        {{"/T-:30"}, "2026-06-01 10:15:00", "2026-06-01 10:45:00", quick_exceeded, 1, false},
        {{"/D-1:30"}, "2026-06-01 10:15:00", "2026-06-01 23:59:00", quick_date_not_exceeded, 0, false},
        {{"/D-1:30"}, "2026-06-01 10:15:00", "2026-06-02 00:00:00", quick_exceeded, 1, false},
        {{"XT+5"}, "2026-06-01 10:15:00", "2026-06-01 15:14:00", quick_time_not_exceeded, 0, false},
        {{"XT+5"}, "2026-06-01 10:15:00", "2026-06-01 15:15:00", quick_exceeded, 1, false},
        {{"/Q-5"}, "2026-06-01 10:15:00", "2026-06-01 10:16:00", quick_exceeded, 1, false},
        // Only the first two words count.
        {{"/D-1", "/T-0", "junk"}, "2026-06-01 10:15:00", "2026-06-01 10:16:00", quick_date_not_exceeded, 0, true},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.args[0] + " stamped " + c.stamped + ", asked " + c.asked);
        const std::string record = stamp_at(c.stamped);
        std::vector<std::string> args{"C:\\WORK\\F-PROT.!LG"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_answer(quick_with(c.asked, args), c.lines, c.errorlevel);
        // Compared before the scheduler runs on the same log, so that a difference can only come
        // from the checker.
        EXPECT_EQ(read_file(log()), record) << "the checker only reads";
        if (!c.scheduler_takes_it) continue;

        // A new fake scanner for each case starts its count afresh. The scheduler exits with 0
        // whether or not it scanned, so the count and the printed line are what tell the two
        // apart.
        const fake_scanner fprot = scanner(0);
        const run_result s = scheduler_at(c.asked, c.args[0]);
        EXPECT_EQ(s.status, exited(0)) << s.err;
        if (c.errorlevel == 0) {
            // The second character of the parameter is the mode letter, in either case; it decides
            // which of the two not-due lines the scheduler prints.
            EXPECT_EQ(s.out,
                      c.args[0][1] == 'T' || c.args[0][1] == 't' ? scheduler_time_not_due : scheduler_date_not_due);
            EXPECT_EQ(fprot.runs(), 0);
        } else {
            EXPECT_EQ(s.out, scheduler_clean);
            EXPECT_EQ(fprot.runs(), 1);
        }
    }
}

TEST_F(QuickChecker, LogOfSeveralRecordsIsDecidedByItsLastWhileTheSchedulerReadsItsFirst) {
    const std::string old_record = stamp_at("2026-06-01 10:15:00");
    const std::string today = stamp_at("2026-06-03 10:15:00");
    // With equal records the order inside the log would prove nothing, so the test stops here.
    ASSERT_NE(old_record, today);
    struct layered_log {
        const char* what;
        std::string bytes;
        bool last_is_today;
        bool first_is_today;
    };
    // The two flags differ in every row, so the programs must disagree. For today, then old, the
    // checker sees 1 June, two days back, and answers 1, while the scheduler sees 3 June and
    // leaves the scanner alone.
    const layered_log logs[] = {
        {"old, then today", old_record + today, true, false},
        {"today, then old", today + old_record, false, true},
        {"old, old, today", old_record + old_record + today, true, false},
        {"today, today, old", today + today + old_record, false, true},
    };
    for (const layered_log& l : logs) {
        SCOPED_TRACE(l.what);
        // Written anew for each row, so the scheduler's run in the row before cannot alter what is
        // tested.
        write_file(log(), l.bytes);
        const run_result q = quick_at("2026-06-03 12:00:00", "/D-1");
        if (l.last_is_today)
            expect_answer(q, quick_date_not_exceeded, 0);
        else
            expect_answer(q, quick_exceeded, 1);

        const fake_scanner fprot = scanner(0);
        const run_result s = scheduler_at("2026-06-03 12:00:00", "/D-1");
        EXPECT_EQ(s.status, exited(0)) << s.err;
        EXPECT_EQ(fprot.runs(), l.first_is_today ? 0 : 1);
        EXPECT_EQ(s.out, l.first_is_today ? scheduler_date_not_due : scheduler_clean);
    }
}

TEST_F(QuickChecker, HiddenLogIsAbsentForTheSchedulerButReadByTheChecker) {
    struct hidden_log {
        const char* what;
        const char* host_name;  // in c/work
        const char* attrib;     // user.DOSATTRIB, or nullptr
        bool hidden;
    };
    const hidden_log cases[] = {
        {"hidden attribute", "F-PROT.!LG", "0x2", true},
        {"system attribute", "F-PROT.!LG", "0x4", true},
        {"hidden and archive", "F-PROT.!LG", "0x22", true},
        {"archive only", "F-PROT.!LG", "0x20", false},
        {"name beginning with a dot", ".F-PROT.!LG", nullptr, true},
    };
    for (const hidden_log& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string record = stamp_at("2026-06-01 10:15:00");
        // Removes the log just stamped, so the record exists only under the row's name and carries
        // no attribute from an earlier row.
        remove_tree(log());
        const std::string path = scratch.write(std::string("c/work/") + c.host_name, record);
        if (c.attrib) set_dos_attrib(path, c.attrib);

        expect_answer(quick_with("2026-06-01 10:16:00", {std::string("C:\\WORK\\") + c.host_name, "/D-1"}),
                      quick_date_not_exceeded, 0);
        EXPECT_EQ(read_file(path), record);
        if (!c.attrib) continue;  // a DOS path cannot name the dotted file for the scheduler
        EXPECT_EQ(dos_attrib(path), std::optional<std::string>(c.attrib));

        const fake_scanner fprot = scanner(0);
        const run_result s = scheduler_at("2026-06-01 10:16:00", "/D-1");
        EXPECT_EQ(s.status, exited(0)) << s.err;
        // One minute after the stamp /D-1 is not due, so a scan here means the scheduler took the
        // log as absent. The archive-only row shows that having an attribute is not enough.
        EXPECT_EQ(fprot.runs(), c.hidden ? 1 : 0);
        EXPECT_EQ(s.out, c.hidden ? scheduler_clean : scheduler_date_not_due);
    }
}

TEST_F(QuickChecker, ReadOnlyLogIsReadAndLeftReadOnly) {
    const std::string record = stamp_at("2026-06-01 10:15:00");
    // Root can write to a file despite mode 0444, so the mode alone would not prove the log
    // untouched; its bytes are compared as well.
    set_mode(log(), 0444);
    expect_answer(quick_at("2026-06-01 10:16:00", "/T-1"), quick_time_not_exceeded, 0);
    EXPECT_EQ(mode_of(log()), 0444u);
    EXPECT_EQ(read_file(log()), record);
}

TEST_F(QuickChecker, LogFoundThroughRelativeAndCaseBlindPaths) {
    const std::string record = stamp_at("2026-06-01 10:15:00");
    // A second copy on drive D serves the last two words, one with a full path and one relative to
    // that drive's current directory.
    scratch.write("d/keep/LOG.1", record);
    for (const char* word : {"F-PROT.!LG", "f-prot.!lg", "C:F-PROT.!LG", "..\\WORK\\F-PROT.!LG", "C:/work//F-PROT.!LG",
                             "D:\\KEEP\\LOG.1", "D:KEEP\\LOG.1"}) {
        SCOPED_TRACE(word);
        expect_answer(quick_with("2026-06-01 10:16:00", {word, "/D-1"}), quick_date_not_exceeded, 0);
    }
}

TEST_F(QuickChecker, LogThatCannotBeOpenedIsNotFound) {
    // A readable log does exist, so the answer comes from the word given. Among the words are a
    // directory and a path that treats the log file as a directory.
    stamp_at("2026-06-01 10:15:00");
    for (const char* word : {"C:\\WORK\\NONE.!LG", "Q:\\F-PROT.!LG", "C:\\NOSUCH\\F-PROT.!LG", "C:\\WORK",
                             "C:\\WORK\\F-PROT.!LG\\X", ""}) {
        SCOPED_TRACE(word);
        expect_answer(quick_with("2026-06-01 10:16:00", {word, "/D-1"}), quick_not_found, 1);
    }
}

TEST_F(QuickChecker, LogTheUserMayNotReadIsNotFound) {
    // Root reads files whatever their mode, so the refusal can only be seen by a program started
    // as another user.
    if (!running_as_root()) GTEST_SKIP() << "needs root to run a program as nobody";
    stamp_at("2026-06-01 10:15:00");
    set_mode(log(), 0600);
    // Set by hand, before the command is built, because this test does not go through quick_with.
    clock = "2026-06-01 10:16:00";
    command cmd = program("cadnq", {"C:\\WORK\\F-PROT.!LG", "/D-1"});
    cmd.as_nobody = true;
    expect_answer(run_piped(cmd), quick_not_found, 1);
}

TEST_F(QuickChecker, ClockSetBackBelowTheStamp) {
    struct set_back {
        const char* interval;
        const char* asked;
        const std::string& lines;
        int errorlevel;
    };
    // For /D-5 the elapsed days are -1, which is below 5, so the date counts as not exceeded. With
    // /d-0 the clock is a minute behind the stamp, yet 0 days reach the limit of 0.
    const set_back cases[] = {
        // By date there is no check for a stamp in the future.
        {"/D-5", "2026-06-01 10:15:00", quick_date_not_exceeded, 0},
        {"/d-0", "2026-06-02 10:14:00", quick_exceeded, 1},  // same date: elapsed 0
        // By time, and with no mode, a stamp in the future ends with 1 and says nothing.
        {"/T-1", "2026-06-01 10:15:00", "", 1},
        {"/T-0", "2026-06-02 10:14:00", "", 1},
        {"/Q-1", "2026-06-01 10:15:00", "", 1},
    };
    for (const set_back& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + " at " + c.asked);
        stamp_at("2026-06-02 10:15:00");
        expect_answer(quick_at(c.asked, c.interval), c.lines, c.errorlevel);
    }
}

TEST_F(QuickChecker, InvalidIntervalParameterAnswersOneWithNoLines) {
    stamp_at("2026-06-01 10:15:00");
    // Length counts as well as value: /D-00000000001 is only 1 but has eleven digits, while the
    // ten digits of 2147483647 are accepted elsewhere. For time the sum is what matters: 35791394
    // * 60 + 8 = 2147483648, one too many.
    const std::vector<std::vector<std::string>> command_lines = {
        {"C:\\WORK\\F-PROT.!LG", "/T-1:2:3"},
        {"C:\\WORK\\F-PROT.!LG", "/T-1x"},
        {"C:\\WORK\\F-PROT.!LG", "/D-x:1"},
        {"C:\\WORK\\F-PROT.!LG", "/D--5"},
        {"C:\\WORK\\F-PROT.!LG", "/D-12345678901"},
        {"C:\\WORK\\F-PROT.!LG", "/D-00000000001"},
        {"C:\\WORK\\F-PROT.!LG", "/D-2147483648"},
        {"C:\\WORK\\F-PROT.!LG", "/T-1:2147483648"},
        {"C:\\WORK\\F-PROT.!LG", "/D-1:x"},  // minutes are validated in mode d as well
        // Minute counts whose threshold would leave the 32-bit range.
        {"C:\\WORK\\F-PROT.!LG", "/T-35791395"},
        {"C:\\WORK\\F-PROT.!LG", "/T-35791394:8"},
        {"C:\\WORK\\F-PROT.!LG", "/T-1:2147483647"},
        {"C:\\WORK\\F-PROT.!LG", "/T-" + std::string(120, '9')},
        // A missing parameter, and a missing log path too.
        {"C:\\WORK\\F-PROT.!LG"},
        {},
        // Validation comes before the log is looked for.
        {"C:\\WORK\\NONE.!LG", "/T-1x"},
    };
    for (const auto& args : command_lines) {
        // The empty command line needs its own label, since back() on an empty vector is
        // undefined.
        SCOPED_TRACE(args.empty() ? std::string("no words") : args.back());
        // Errorlevel 1 also means exceeded or not found, so the empty output is what marks a
        // rejected parameter. For NONE.!LG it shows that the parameter was judged first.
        expect_answer(quick_with("2026-06-01 10:16:00", args), "", 1);
    }
}

}  // namespace
}  // namespace e2e
