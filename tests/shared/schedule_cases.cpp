// The schedule every build keeps: a clean scan stamps the log, the next run is
// not due until the interval has passed, a read-only log stays read-only
// across the stamp, and the quick checker answers on the logs the scheduler
// writes.
#include "e2e/program_texts.hpp"
#include "shared/host_cases.hpp"

namespace e2e {
namespace {

TEST_P(ScheduleOnEachHost, CleanScanStampsTheLogAndTheNextRunIsNotDueUntilTheIntervalPassed) {
    const host_run first = host().scheduler("/D-1");
    EXPECT_EQ(first.result.status, exited(0)) << first.result.err;
    EXPECT_EQ(first.result.out, scheduler_clean);
    EXPECT_EQ(first.scanner_words, std::vector<std::string>{"/COMMAND"});
    const std::string stamped = read_file(host().log());
    EXPECT_EQ(stamped.size(), 20u);

    host().clock = "2026-06-01 18:00:00";
    const host_run same_day = host().scheduler("/D-1");
    EXPECT_EQ(same_day.result.status, exited(0)) << same_day.result.err;
    EXPECT_EQ(same_day.result.out, scheduler_date_not_due);
    EXPECT_FALSE(same_day.scanned);
    EXPECT_EQ(read_file(host().log()), stamped);

    host().clock = "2026-06-02 10:15:00";
    const host_run next_day = host().scheduler("/D-1");
    EXPECT_EQ(next_day.result.out, scheduler_clean) << next_day.result.err;
    EXPECT_TRUE(next_day.scanned);
    EXPECT_NE(read_file(host().log()), stamped);
}

TEST_P(ScheduleOnEachHost, ReadOnlyLogStaysReadOnlyAfterTheStamp) {
    ASSERT_EQ(host().scheduler("/D-0").result.status, exited(0));
    const std::string first = read_file(host().log());
    set_mode(host().log(), 0444);  // the read-only attribute
    host().clock = "2026-06-05 10:15:00";
    const host_run r = host().scheduler("/D-1");
    EXPECT_EQ(r.result.status, exited(0)) << r.result.err;
    EXPECT_EQ(r.result.out, scheduler_clean);
    EXPECT_NE(read_file(host().log()), first) << "stamped anew";
    EXPECT_EQ(mode_of(host().log()) & 0222, 0u) << "read-only again";
}

TEST_P(ScheduleOnEachHost, QuickCheckerAnswersOnTheLogsTheSchedulerWrites) {
    const std::string log = host().dos_name("c/work/F-PROT.!LG");
    const host_run none = host().run("cadnq", {log, "/D-1"});
    EXPECT_EQ(none.result.status, exited(1));
    EXPECT_EQ(none.result.out, quick_not_found);
    ASSERT_EQ(host().scheduler("/D-1").result.status, exited(0));
    const host_run fresh = host().run("cadnq", {log, "/D-1"});
    EXPECT_EQ(fresh.result.status, exited(0));
    EXPECT_EQ(fresh.result.out, quick_date_not_exceeded);
    host().clock = "2026-06-03 10:15:00";
    const host_run stale = host().run("cadnq", {log, "/D-1"});
    EXPECT_EQ(stale.result.status, exited(1));
    EXPECT_EQ(stale.result.out, quick_exceeded);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The hidden attribute, as both hosts keep it: to the scheduler a hidden log
// counts as absent, so every run is due; the stamp still goes into it and
// leaves it hidden.
TEST_P(ScheduleOnEachHost, AHiddenLogCountsAsAbsentAndStaysHiddenAcrossTheStamp) {
    ASSERT_EQ(host().scheduler("/D-0").result.status, exited(0));
    const std::string first = read_file(host().log());
    set_dos_attrib(host().log(), "0x2");
    host().clock = "2026-06-01 11:15:00";
    const host_run r = host().scheduler("/D-1");
    EXPECT_EQ(r.result.status, exited(0)) << r.result.err;
    EXPECT_EQ(r.result.out, scheduler_clean) << "within the interval, yet due";
    EXPECT_TRUE(r.scanned);
    EXPECT_NE(read_file(host().log()), first) << "stamped anew";
    EXPECT_EQ(dos_attrib(host().log()).value_or(""), "0x2");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Every letter a to z names the same file in either case: a log found under
// the other case is read, not taken for missing.
TEST_P(ScheduleOnEachHost, EveryLetterOfALogNameMatchesWithoutRegardToCase) {
    ASSERT_EQ(host().scheduler("/D-0").result.status, exited(0));
    const std::string record = read_file(host().log());
    for (const std::string name : {"abcdefgh.ijk", "lmnopqrs.tuv", "wxyz"}) {
        for (const bool on_disk_in_capitals : {false, true}) {
            const std::string on_disk = on_disk_in_capitals ? in_capitals(name) : name;
            const std::string asked = on_disk_in_capitals ? name : in_capitals(name);
            SCOPED_TRACE(on_disk + " asked as " + asked);
            host().scratch.write("c/work/" + on_disk, record);
            const host_run r = host().run("cadnq", {host().dos_name("c/work") + "\\" + asked, "/D-1"});
            EXPECT_EQ(r.result.status, exited(0)) << r.result.out;
            EXPECT_EQ(r.result.out, quick_date_not_exceeded);
            remove_tree(host().scratch / ("c/work/" + on_disk));
        }
    }
}

}  // namespace
}  // namespace e2e
