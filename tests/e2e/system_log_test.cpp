// What a run that scans leaves in the system log: the datagrams the
// scheduler sends to /dev/log, read from a socket the test puts there for the
// program alone (a mount namespace of its own, so root only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Syslog packs both numbers into one priority, facility * 8 + severity, so an info entry from the
// user facility carries 1 * 8 + 6 = 14. The tests compare the two parts after the datagram is
// parsed.
constexpr int user_facility = 1;
constexpr int alert = 1, err = 3, warning = 4, info = 6;

const std::string starting = "scanner C:\\FPROT\\F-PROT starting, log C:\\WORK\\F-PROT.!LG";

// Each test starts the scheduler with the sink's mounts, then takes the datagrams through
// next_entries, which carries its place from one run to the next within a test.
class SystemLog : public suite_test {
protected:
    void SetUp() override {
        if (!running_as_root()) GTEST_SKIP() << "a /dev of the program's own needs root";
    }

    // The command takes the fixture's clock as it stands at this call, so a test sets `clock`
    // first. Runs made through run() or scheduler_at() lack these mounts.
    command scheduler(std::vector<std::string> args) {
        command cmd = program("cadensav", std::move(args));
        cmd.private_mounts = sink.mounts();
        return cmd;
    }

    // The next `count` entries, each checked for the form every entry has.
    std::vector<log_datagram> next_entries(std::size_t count, pid_t pid = 0) {
        // The sink counts from its creation, so the wait is for a total: in the second round of a
        // loop that takes two entries a run, seen is 2 and the wait is for 4. The loop below then
        // takes everything that has arrived, so a surplus entry shows up in the caller's size
        // check.
        const std::vector<std::string>& all = sink.wait_for(seen + count, 5s);
        std::vector<log_datagram> parsed;
        for (; seen < all.size(); ++seen) {
            const std::string& d = all[seen];
            const std::optional<log_datagram> entry = parse_log_datagram(d);
            // A malformed datagram fails the test but is still counted in `seen`, so the next call
            // does not meet it again.
            if (!entry) {
                ADD_FAILURE() << "not a syslog datagram: " << d;
                continue;
            }
            EXPECT_EQ(entry->facility, user_facility) << d;
            EXPECT_EQ(entry->ident, "cadensav") << d;
            // A pid of 0 leaves the sender's process id unchecked.
            if (pid != 0) {
                EXPECT_EQ(entry->pid, pid) << d;
            }
            parsed.push_back(*entry);
        }
        return parsed;
    }

    // The sink's folder lies inside scratch, a base class member, which is therefore built before
    // the sink and destroyed after it.
    system_log_sink sink{scratch / "dev"};
    std::size_t seen = 0;
};

struct outcome_case {
    int scanner_code;
    int severity;
    std::string text;
};

// Codes 3 and 4 are missing from the table because those runs lock the keyboard and do not end;
// the next test takes them on a terminal.
TEST_F(SystemLog, ADueScanLeavesOneEntryAsTheScannerStartsAndOneWithItsOutcome) {
    const std::vector<outcome_case> cases = {
        {0, info, "scanner C:\\FPROT\\F-PROT: errorlevel 0, no viruses found, log C:\\WORK\\F-PROT.!LG stamped"},
        {1, warning,
         "scanner C:\\FPROT\\F-PROT: errorlevel 1, unrecoverable error, scan aborted, log C:\\WORK\\F-PROT.!LG"},
        {2, warning,
         "scanner C:\\FPROT\\F-PROT: errorlevel 2, self-test failed, scan aborted, log C:\\WORK\\F-PROT.!LG"},
        {5, warning, "scanner C:\\FPROT\\F-PROT: errorlevel 5, aborted by the user, log C:\\WORK\\F-PROT.!LG"},
        {6, warning, "scanner C:\\FPROT\\F-PROT: errorlevel 6, at least one virus removed, log C:\\WORK\\F-PROT.!LG"},
        {7, warning, "scanner C:\\FPROT\\F-PROT: errorlevel 7, not enough memory, log C:\\WORK\\F-PROT.!LG"},
        {8, warning,
         "scanner C:\\FPROT\\F-PROT: errorlevel 8, suspicious file found, no virus infections, log "
         "C:\\WORK\\F-PROT.!LG"},
        {9, warning, "scanner C:\\FPROT\\F-PROT: errorlevel 9, undefined error code, log C:\\WORK\\F-PROT.!LG"},
    };
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.scanner_code);
        scanner(c.scanner_code);
        // The case with code 0 stamps the log, and /D-0 keeps the later cases due in spite of that
        // stamp.
        const run_result r = run_piped(scheduler({"C:\\FPROT", "/D-0"}));
        EXPECT_EQ(r.status, exited(c.scanner_code)) << r.err;
        const std::vector<log_datagram> all = next_entries(2);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].severity, info);
        EXPECT_EQ(all[0].text, starting);
        EXPECT_EQ(all[1].severity, c.severity);
        EXPECT_EQ(all[1].text, c.text);
    }
}

TEST_F(SystemLog, AVirusIsAnAlertSentBeforeTheKeyboardLock) {
    for (const int code : {3, 4}) {
        SCOPED_TRACE(code);
        scanner(code);
        terminal t(scheduler({"C:\\FPROT", "/D-0"}));
        ASSERT_TRUE(t.wait_for_text("VIRUS!")) << t.screen_text();
        // The entries are read while the program is still running, so they cannot have been held
        // back until its exit.
        const std::vector<log_datagram> all = next_entries(2, t.pid());
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[1].severity, alert);
        EXPECT_EQ(all[1].text, "scanner C:\\FPROT\\F-PROT: errorlevel " + std::to_string(code) + ", " +
                                   (code == 3 ? "virus found" : "virus signature in memory") +
                                   ", log C:\\WORK\\F-PROT.!LG");
        EXPECT_TRUE(t.wait_for_exit(1s).timed_out) << "the lock holds";
    }
}

TEST_F(SystemLog, ARunThatFindsNoScanDueLeavesNothing) {
    stamp_at("2026-12-01 08:00:00");  // without the sink: no entry of its own
    // Same calendar day as the stamp: 0 days have passed against an interval of 1, so no scan is
    // due.
    clock = "2026-12-01 09:00:00";
    const run_result r = run_piped(scheduler({"C:\\FPROT", "/D-1"}));
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_TRUE(sink.datagrams().empty());
    // A due run through the same sink is heard: the silence above is the run's.
    clock = "2026-12-03 09:00:00";
    EXPECT_EQ(run_piped(scheduler({"C:\\FPROT", "/D-1"})).status, exited(0));
    // Nothing has been consumed yet, so a late entry from the run that was not due would make this
    // count 3.
    EXPECT_EQ(next_entries(2).size(), 2u);
}

TEST_F(SystemLog, AScannerThatCannotBeStartedIsAnError) {
    // The start entry goes out before the start is tried, so even this failure leaves two entries.
    const run_result r = run_piped(scheduler({"C:\\FPROT", "/D-0"}));  // C:\FPROT holds no scanner
    EXPECT_EQ(r.status, exited(204)) << r.err;
    const std::vector<log_datagram> all = next_entries(2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text, starting);
    EXPECT_EQ(all[1].severity, err);
    EXPECT_EQ(all[1].text, "scanner C:\\FPROT\\F-PROT could not be started (204), log C:\\WORK\\F-PROT.!LG");
}

TEST_F(SystemLog, PathsTypedWithSlashesAreShownInDosForm) {
    scanner(0);
    // The trailing and the doubled slash must both vanish. The log named here is the default one,
    // so the expected texts match those of a run without a log word.
    const run_result r = run_piped(scheduler({"C:/FPROT/", "C://WORK/F-PROT.!LG", "/D-0"}));
    EXPECT_EQ(r.status, exited(0)) << r.err;
    const std::vector<log_datagram> all = next_entries(2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text, starting);
    EXPECT_EQ(all[1].text,
              "scanner C:\\FPROT\\F-PROT: errorlevel 0, no viruses found, log C:\\WORK\\F-PROT.!LG stamped");
}

TEST_F(SystemLog, AScannerRefusedByItsNameIsAnErrorAndNothingStarts) {
    // The file is executable and would end with 0, so the refusal can come from its name alone.
    // With no log word given, the log takes the scanner's name, hence OTHER.!LG.
    scratch.write("c/fprot/OTHER", "#!/bin/sh\nexit 0\n", 0755);
    const run_result r = run_piped(scheduler({"C:\\FPROT\\OTHER", "/D-0"}));
    EXPECT_EQ(r.status, exited(202)) << r.err;
    const std::vector<log_datagram> all = next_entries(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].severity, err);
    EXPECT_EQ(all[0].text, "scanner C:\\FPROT\\OTHER not started: not a scanner's name (202), log C:\\WORK\\OTHER.!LG");
}

TEST_F(SystemLog, ACleanScanWhoseStampCannotBeWrittenIsAnError) {
    scratch.write("c/fprot/F-PROT", "#!/bin/sh\nexit 0\n", 0755);  // writes nothing: the limit holds for it too
    command cmd = scheduler({"C:\\FPROT", "/D-0"});
    // The limit stops growth of regular files, which makes the stamp fail, but not writes to
    // sockets, so the entries still reach the sink.
    cmd.file_size_limit = 0;
    cmd.env.unset("LD_PRELOAD");  // the clock library writes files as it loads; /D-0 needs no clock
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(201)) << r.err;
    const std::vector<log_datagram> all = next_entries(2);
    // The outcome can be told only after the stamp has been tried, since the same entry reports
    // the clean scan and the failed write.
    ASSERT_EQ(all.size(), 2u) << "one outcome, not a clean one and then an error";
    EXPECT_EQ(all[1].severity, err);
    EXPECT_EQ(all[1].text,
              "scanner C:\\FPROT\\F-PROT: errorlevel 0, no viruses found, log C:\\WORK\\F-PROT.!LG could not be "
              "stamped (201)");
}

TEST_F(SystemLog, AFullLogChangesNothingAboutTheRun) {
    // With the socket's queue full, a blocking send would hang until someone reads, and this test
    // does not read. The run must drop its entries and still scan, stamp and return 0.
    ASSERT_TRUE(sink.fill_up());
    const fake_scanner fprot = scanner(0);
    const run_result r = run_piped(scheduler({"C:\\FPROT", "/D-0"}));
    EXPECT_FALSE(r.status.timed_out) << "waited for the log";
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(fprot.runs(), 1);
    EXPECT_EQ(read_file(log()).size(), 20u) << "stamped all the same";
}

}  // namespace
}  // namespace e2e
