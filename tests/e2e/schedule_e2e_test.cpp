// The schedule as the scheduler lives it: the log record stamped after a clean
// scan, the due test against the clock on later runs, and what becomes of the
// log file on each kind of run.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "program_texts.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

class ScheduleEndToEnd : public suite_test {
protected:
    // A run that found the scan due and the scanner clean: the scanner started
    // once more, the result line, errorlevel 0, a fresh 20-byte record.
    void expect_clean_scan(const run_result& r, const fake_scanner& fprot, int runs_before) {
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(r.out, scheduler_clean);
        EXPECT_EQ(fprot.runs(), runs_before + 1);
        EXPECT_EQ(read_file(log()).size(), 20u);
    }

    // A run that found the scan not due: its line, errorlevel 0, no scanner, the log as it was.
    void expect_not_due(const run_result& r, const std::string& line, const fake_scanner& fprot, int runs_before,
                        const std::string& record_before) {
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(r.out, line);
        EXPECT_EQ(fprot.runs(), runs_before);
        EXPECT_EQ(read_file(log()), record_before);
    }
};

TEST_F(ScheduleEndToEnd, CleanScanStampsTheLogAndTheIntervalRunsFromThatStamp) {
    struct interval_case {
        const char* interval;
        const char* stamped;  // the first run: no log yet, so due
        const char* inside;   // the last minute inside the interval
        const char* after;    // the first minute the interval has passed
        const std::string& not_due_line;
    };
    const interval_case cases[] = {
        {"/D-1", "2026-06-01 00:01:00", "2026-06-01 23:59:00", "2026-06-02 00:00:00", scheduler_date_not_due},
        {"/d-2", "2026-06-01 10:15:00", "2026-06-02 23:59:00", "2026-06-03 00:00:00", scheduler_date_not_due},
        // Across the end of a leap year: its day 366 against day 1.
        {"/D-1", "2024-12-31 23:00:00", "2024-12-31 23:59:00", "2025-01-01 00:00:00", scheduler_date_not_due},
        // Over two year boundaries only the stamp year's leap day counts.
        {"/D-732", "1995-12-31 12:00:00", "1998-01-01 12:00:00", "1998-01-02 00:00:00", scheduler_date_not_due},
        {"/T-2", "2026-06-01 10:15:00", "2026-06-01 12:14:00", "2026-06-01 12:15:00", scheduler_time_not_due},
        {"/t-0:30", "2026-06-01 10:15:00", "2026-06-01 10:44:00", "2026-06-01 10:45:00", scheduler_time_not_due},
        {"/T-1:90", "2026-06-01 10:15:00", "2026-06-01 12:44:00", "2026-06-01 12:45:00", scheduler_time_not_due},
        {"/T-2", "1996-12-31 23:00:00", "1997-01-01 00:59:00", "1997-01-01 01:00:00", scheduler_time_not_due},
        {"/T-2", "1995-12-31 23:00:00", "1996-01-01 00:59:00", "1996-01-01 01:00:00", scheduler_time_not_due},
        // Ties count as passed: exactly 36 hours after the stamped minute.
        {"/T-36", "2026-06-01 10:15:00", "2026-06-02 22:14:00", "2026-06-02 22:15:00", scheduler_time_not_due},
        // Seconds play no part, on either side.
        {"/T-36", "2026-06-01 10:15:30", "2026-06-02 22:14:30", "2026-06-02 22:15:00", scheduler_time_not_due},
        {"/T-1", "2026-06-01 10:00:50", "2026-06-01 10:59:30", "2026-06-01 11:00:00", scheduler_time_not_due},
    };
    for (const interval_case& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + " stamped " + c.stamped);
        remove_tree(log());
        const fake_scanner fprot = scanner(0);

        expect_clean_scan(scheduler_at(c.stamped, c.interval), fprot, 0);
        const std::string stamped = read_file(log());

        expect_not_due(scheduler_at(c.inside, c.interval), c.not_due_line, fprot, 1, stamped);

        expect_clean_scan(scheduler_at(c.after, c.interval), fprot, 1);
        const std::string restamped = read_file(log());
        EXPECT_NE(restamped, stamped) << "the clean scan writes its own moment";

        // The interval now runs from the new stamp.
        expect_not_due(scheduler_at(c.after, c.interval), c.not_due_line, fprot, 2, restamped);
    }
}

TEST_F(ScheduleEndToEnd, ZeroIntervalIsDueOnEveryRun) {
    for (const char* interval : {"/D-0", "/T-0", "/T-0:0", "/D-", "/T-"}) {
        SCOPED_TRACE(interval);
        remove_tree(log());
        const fake_scanner fprot = scanner(0);
        expect_clean_scan(scheduler_at("2026-06-01 10:15:00", interval), fprot, 0);
        expect_clean_scan(scheduler_at("2026-06-01 10:15:00", interval), fprot, 1);
    }
}

TEST_F(ScheduleEndToEnd, StampIsTheMinuteOfTheDueTest) {
    stamp_at("2026-06-01 10:15:00");
    const run_result now = quick_at("2026-06-01 10:15:00", "/T-1");
    EXPECT_EQ(now.status, exited(0));
    EXPECT_EQ(now.out, quick_time_not_exceeded);
    const run_result last_minute = quick_at("2026-06-01 11:14:00", "/T-1");
    EXPECT_EQ(last_minute.status, exited(0));
    EXPECT_EQ(last_minute.out, quick_time_not_exceeded);
    const run_result hour_on = quick_at("2026-06-01 11:15:00", "/T-1");
    EXPECT_EQ(hour_on.status, exited(1));
    EXPECT_EQ(hour_on.out, quick_exceeded);
}

TEST_F(ScheduleEndToEnd, ClockSetBackBelowTheStampIsDueInBothModesAndStampsTheEarlierMoment) {
    for (const char* interval : {"/D-5", "/T-100"}) {
        SCOPED_TRACE(interval);
        stamp_at("2026-06-02 10:15:00");
        const fake_scanner fprot = scanner(0);
        expect_clean_scan(scheduler_at("2026-06-01 10:15:00", interval), fprot, 0);
        const std::string earlier = read_file(log());
        // Had the later stamp stayed, this would be a stamp in the future, and due.
        expect_not_due(scheduler_at("2026-06-01 10:16:00", "/T-1"), scheduler_time_not_due, fprot, 1, earlier);
    }
}

TEST_F(ScheduleEndToEnd, TimeIntervalBeyondTheMinuteRangeIsRefused) {
    for (const char* interval : {"/T-35791395", "/T-35791394:8", "/T-0:2147483647999"}) {
        SCOPED_TRACE(interval);
        const fake_scanner fprot = scanner(0);
        const run_result r = scheduler_at("2026-06-01 10:15:00", interval);
        EXPECT_EQ(r.status, exited(203));
        EXPECT_NE(r.out.find("The CADENSAV program has aborted!"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string(" CADENSAV C:\\FPROT ") + interval + " /COMMAND"), std::string::npos);
        EXPECT_NE(r.err.find("\n  The Date\\Time Integer is too large a number...........                      \n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("not exceeded"), std::string::npos);
        EXPECT_EQ(fprot.runs(), 0);
        EXPECT_FALSE(exists(log()));
    }
}

TEST_F(ScheduleEndToEnd, LargestIntervalsAreKeptWhole) {
    // Thresholds at the top of the range: a wrapped one would be negative and due on every run.
    for (const char* interval : {"/T-35791394:7", "/T-0:2147483647", "/D-2147483647"}) {
        SCOPED_TRACE(interval);
        const std::string record = stamp_at("2026-06-01 10:15:00");
        const fake_scanner fprot = scanner(0);
        const run_result r = scheduler_at("2027-06-01 10:15:00", interval);
        expect_not_due(r, interval[1] == 'D' ? scheduler_date_not_due : scheduler_time_not_due, fprot, 0, record);
    }
}

TEST_F(ScheduleEndToEnd, ReadOnlyLogIsReadOnlyAgainAfterEveryKindOfRun) {
    const std::string first = stamp_at("2026-06-01 10:15:00");
    set_mode(log(), 0444);
    fake_scanner fprot = scanner(0);

    expect_not_due(scheduler_at("2026-06-01 11:00:00", "/D-1"), scheduler_date_not_due, fprot, 0, first);
    EXPECT_EQ(mode_of(log()), 0444u) << "after a run that was not due";

    expect_clean_scan(scheduler_at("2026-06-02 11:00:00", "/D-1"), fprot, 0);
    EXPECT_EQ(mode_of(log()), 0444u) << "after a clean scan";
    const std::string second = read_file(log());
    EXPECT_NE(second, first) << "the record is rewritten";
    expect_not_due(scheduler_at("2026-06-02 23:00:00", "/D-1"), scheduler_date_not_due, fprot, 1, second);
    EXPECT_EQ(mode_of(log()), 0444u);

    fprot = scanner(1);
    const run_result alarmed = scheduler_at("2026-06-04 11:00:00", "/D-1");
    EXPECT_EQ(alarmed.status, exited(1)) << alarmed.err;
    EXPECT_EQ(fprot.runs(), 1);
    EXPECT_EQ(mode_of(log()), 0444u) << "after a scan that found something";
    EXPECT_EQ(read_file(log()), second) << "only a clean scan stamps the log";
}

// Log files the scheduler never wrote: whatever they decode to, the scheduler
// gives a verdict and does not fall over, and the quick checker, built from the
// same decoding and checks, agrees with it.
TEST_F(ScheduleEndToEnd, LogFileOfAnyContentGetsAVerdictTheQuickCheckerSharesAndTheScannerResultStands) {
    struct odd_log {
        std::string what;
        std::string bytes;
        bool known_due;  // the verdict is fixed whatever the clock
    };
    const std::string real = stamp_at("2026-06-01 10:15:00");
    std::vector<odd_log> logs = {
        {"empty", "", true},
        {"the first 7 bytes of a record", real.substr(0, 7), false},
        {"the first 19 bytes of a record", real.substr(0, 19), false},
        // Keys that would divide by zero or overflow: read like a missing log.
        {"second field -1", std::string(16, '\0') + std::string(4, '\xff'), true},
        {"day code INT32_MIN with second -2",
         std::string("\x00\x00\x00\x80", 4) + std::string(12, '\0') + std::string("\xfe\xff\xff\xff", 4), true},
    };
    std::mt19937 random(20260601);
    for (int i = 0; i < 8; ++i) {
        std::string bytes(20, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        logs.push_back({"random record " + std::to_string(i), bytes, false});
    }
    const std::string when = "2026-06-01 12:00:00";
    for (const odd_log& l : logs) {
        SCOPED_TRACE(l.what);
        write_file(log(), l.bytes);

        const run_result quick = quick_at(when, "/T-24");
        const bool quick_not_due = quick.status == exited(0);
        if (quick_not_due) {
            EXPECT_EQ(quick.out, quick_time_not_exceeded);
        }
        if (l.known_due) {
            EXPECT_FALSE(quick_not_due) << quick.out;
        }

        fake_scanner fprot = scanner(2);
        const run_result alarmed = scheduler_at(when, "/T-24");
        if (quick_not_due) {
            expect_not_due(alarmed, scheduler_time_not_due, fprot, 0, l.bytes);
            continue;
        }
        EXPECT_EQ(alarmed.status, exited(2)) << "the scanner's result is the errorlevel\n" << alarmed.err;
        EXPECT_EQ(fprot.runs(), 1);
        EXPECT_EQ(read_file(log()), l.bytes) << "a scan that was not clean leaves the log alone";

        fprot = scanner(0);
        expect_clean_scan(scheduler_at(when, "/T-24"), fprot, 0);
        const std::string stamped = read_file(log());
        expect_not_due(scheduler_at(when, "/T-24"), scheduler_time_not_due, fprot, 1, stamped);
    }
}

}  // namespace
}  // namespace e2e
