// What a shared host does to the log and the run, and what must not follow
// from it: a write that fails keeps the old stamp and a reader never sees a
// half-written one; runs started together scan once; a termination request
// during the scan ends the scanner with the run; no path leads out of the
// drives through a link; a folder out of reach is not a missing log.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "program_texts.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string already_running = "F-PROT virus scanning program is already running.  Not run again.\n";
const std::string cannot_open_default_log =
    "          Can not open the Log File C:\\WORK\\F-PROT.!LG\n                        Please contact your PC or LAN "
    "Manager.\n";

// Gone, or a zombie that only waits for init to reap it.
bool process_gone(int pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

std::vector<run_result> run_together(const std::vector<command>& commands) {
    std::vector<std::future<run_result>> started;
    for (const command& cmd : commands) started.push_back(std::async(std::launch::async, [cmd] { return run_piped(cmd); }));
    std::vector<run_result> results;
    for (auto& f : started) results.push_back(f.get());
    return results;
}

// The text in single quotes for the shell.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The first lines a scanner script needs under the fixed clock: libfaketime
// gives each shell a semaphore and shared memory, which it would leave behind.
const std::string script_start = "#!/bin/sh\nrm -f /dev/shm/sem.faketime_sem_$$ /dev/shm/faketime_shm_$$\n";

// Whole numbers, one a line.
std::vector<int> numbers_in(const std::string& text) {
    std::vector<int> numbers;
    std::size_t at = 0;
    while ((at = text.find_first_of("0123456789", at)) != std::string::npos) {
        std::size_t end = text.find_first_not_of("0123456789", at);
        numbers.push_back(std::stoi(text.substr(at, end - at)));
        at = end;
    }
    return numbers;
}

std::string signal_name(int signal) {
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) return "SIGRTMIN_plus_" + std::to_string(signal - SIGRTMIN);
    const char* name = ::sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : std::to_string(signal);
}

class HostSafety : public suite_test {
protected:
    fake_scanner sleeping_scanner(int seconds, bool ignores_termination = false) {
        return make_fake_scanner(scratch / "c/fprot", scratch / "records",
                                 {.sleep_seconds = seconds, .ignores_termination = ignores_termination});
    }

    void link(const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), (scratch / at).c_str()), 0) << at;
    }

    // Where the scanners below note what they got and what they started.
    std::string signals_record() const { return scratch / "records/signals"; }
    std::string pids_record() const { return scratch / "records/pids"; }

    // C:\FPROT\F-PROT as a scanner that notes each of the signals it gets
    // (by number, a line each) and sleeps in a process of its own until it is
    // ended. holds_out: it, and its sleep, go on after SIGTERM.
    void signal_noting_scanner(const std::vector<int>& signals, bool holds_out) {
        std::string script = script_start;
        for (int s : signals) {
            const std::string n = std::to_string(s);
            script += "trap 'echo " + n + " >> " + quoted(signals_record()) + (holds_out ? "" : "; exit 1") + "' " + n + "\n";
        }
        script += holds_out ? "(trap '' TERM; exec sleep 60) &\n" : "sleep 60 &\n";
        script += "sleeper=$!\necho $$ $sleeper > " + quoted(pids_record()) + "\n";
        script += "while kill -0 $sleeper 2>/dev/null; do wait $sleeper; done\nexit 0\n";
        scratch.write("c/fprot/F-PROT", script, 0755);
    }

    std::vector<int> noted_pids() const { return exists(pids_record()) ? numbers_in(read_file(pids_record())) : std::vector<int>{}; }
};

// ---- The stamp written whole, or not at all ------------------------------------

TEST_F(HostSafety, WriteThatFailsLeavesThePreviousStampAsItWas) {
    const std::string stamped = stamp_at("2026-05-01 10:00:00");
    // A scanner that writes nothing: under a file size limit of 0 only the log's write fails.
    scratch.write("c/fprot/F-PROT", "#!/bin/sh\nexit 0\n", 0755);
    command cmd = program("cadensav", {"C:\\FPROT", "/D-1"});
    cmd.file_size_limit = 0;
    // The fixed clock's library makes shared memory as it loads, which the
    // limit would refuse: the host's clock, a day past the stamp, will do.
    cmd.env.unset("LD_PRELOAD");
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(201)) << r.err;
    EXPECT_NE(r.err.find(cannot_open_default_log), std::string::npos) << r.err;
    EXPECT_EQ(read_file(log()), stamped);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"}) << "nothing left beside the log";
}

TEST_F(HostSafety, CleanWriteKeepsTheLogsOwnerModeAndAttribute) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to write a log of another owner";
    stamp_at("2026-05-01 10:00:00");
    ASSERT_EQ(::chown(log().c_str(), 65534, 65534), 0);
    set_mode(log(), 0640);
    set_dos_attrib(log(), "0x20");
    const std::string before = read_file(log());
    const fake_scanner fprot = scanner(0);
    const run_result r = scheduler_at("2026-06-01 10:15:00", "/D-1");
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_NE(read_file(log()), before) << "a clean scan stamps anew";
    struct stat st {};
    ASSERT_EQ(::stat(log().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(mode_of(log()), 0640u);
    EXPECT_EQ(dos_attrib(log()), "0x20");
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
}

TEST_F(HostSafety, ReaderBesideAWriterNeverSeesTheStampMissing) {
    stamp_at(default_clock);
    const fake_scanner fprot = scanner(0);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < end) run("cadensav", {"C:\\FPROT", "/D-0"});
        writing = false;
    });
    int reads = 0, due = 0;
    while (writing) {
        const run_result q = run("cadnq", {"C:\\WORK\\F-PROT.!LG", "/D-1"});
        ++reads;
        if (q.status != exited(0)) ++due;
    }
    writer.join();
    EXPECT_EQ(due, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 20);
    EXPECT_GT(fprot.runs(), 5);
}

// ---- One run per log -------------------------------------------------------------

TEST_F(HostSafety, RunsStartedTogetherOnADueLogScanOnce) {
    const fake_scanner fprot = sleeping_scanner(1);
    const std::vector<run_result> results = run_together(std::vector<command>(8, program("cadensav", {"C:\\FPROT", "/D-1"})));
    int clean = 0, turned_away = 0;
    for (const run_result& r : results) {
        EXPECT_EQ(r.status, exited(0)) << r.err;
        if (r.out == scheduler_clean) ++clean;
        if (r.out == already_running) ++turned_away;
    }
    EXPECT_EQ(clean, 1);
    EXPECT_EQ(turned_away, 7);
    EXPECT_EQ(fprot.runs(), 1);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"}) << "the lock made no file";
}

TEST_F(HostSafety, RunsThatFindNoScanDueWaitForEachOtherAndKeepTheReadOnlyAttribute) {
    stamp_at(default_clock);
    set_mode(log(), 0444);
    const fake_scanner fprot = scanner(0);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto results = run_together(std::vector<command>(8, program("cadensav", {"C:\\FPROT", "/D-1"})));
        for (const run_result& r : results) {
            EXPECT_EQ(r.status, exited(0)) << r.err;
            EXPECT_EQ(r.out, scheduler_date_not_due);
        }
        ASSERT_EQ(mode_of(log()), 0444u);
    }
    EXPECT_EQ(fprot.runs(), 0);
}

TEST_F(HostSafety, LockIsPerLogAndDroppedWithItsHolder) {
    const fake_scanner fprot = sleeping_scanner(30);
    // Two logs in one folder: both scan.
    {
        terminal first(program("cadensav", {"C:\\FPROT", "C:\\WORK\\ONE.!LG", "/D-0"}));
        ASSERT_TRUE(eventually([&] { return fprot.runs() == 1; }));
        terminal second(program("cadensav", {"C:\\FPROT", "C:\\WORK\\TWO.!LG", "/D-0"}));
        EXPECT_TRUE(eventually([&] { return fprot.runs() == 2; }));
        // A run killed outright lets go of its log: the next one scans.
        first.kill(SIGKILL);
        EXPECT_EQ(first.wait_for_exit(), killed_by(SIGKILL));
    }
    const fake_scanner quick = scanner(0);
    const run_result r = run("cadensav", {"C:\\FPROT", "C:\\WORK\\ONE.!LG", "/D-0"});
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(r.out, scheduler_clean);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"ONE.!LG"});
}

TEST_F(HostSafety, LogsOutOfReachWithOneDosPathOnTwoDriveMapsDoNotExcludeEachOther) {
    // The same DOS path, its last name a link out of the drive on each map: no
    // folder to tell the logs apart by, yet they are two logs.
    const std::string outside = scratch.write("outside/secret", "not a log", 0444);
    for (const char* drive : {"c", "c2"}) {
        scratch.make_dir(std::string(drive) + "/shared");
        link(outside, std::string(drive) + "/shared/F-PROT.!LG");
    }
    const fake_scanner slow = sleeping_scanner(30);
    terminal first(program("cadensav", {"C:\\FPROT", "C:\\SHARED\\F-PROT.!LG", "/D-0"}));
    ASSERT_TRUE(eventually([&] { return slow.runs() == 1; }));
    const fake_scanner other = make_fake_scanner(scratch.make_dir("c2/fprot"), scratch.make_dir("records2"), {});
    command second = program("cadensav", {"C:\\FPROT", "C:\\SHARED\\F-PROT.!LG", "/D-0"});
    second.env.drives({{'C', scratch / "c2"}});
    second.cwd = scratch / "c2";
    const run_result r = run_piped(second);
    EXPECT_EQ(r.status, exited(201)) << r.out << r.err;
    EXPECT_EQ(other.runs(), 1);
    EXPECT_EQ(read_file(outside), "not a log");
}

// ---- A termination request during the scan ------------------------------------------

class TerminationDuringScan : public HostSafety, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(TerminationDuringScan, EndsTheScannerAndThenTheRunByThatSignal) {
    const auto [signal, scanner_holds_out] = GetParam();
    stamp_at("2026-05-01 10:00:00");
    set_mode(log(), 0444);
    clock = default_clock;  // a month later: due
    const fake_scanner fprot = sleeping_scanner(60, scanner_holds_out);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-1"}));
    ASSERT_TRUE(eventually([&] { return fprot.pids().size() == 2; })) << "the scanner did not start";
    const std::vector<int> scanner_processes = fprot.pids();
    const auto asked = std::chrono::steady_clock::now();
    t.kill(signal);
    EXPECT_EQ(t.wait_for_exit(15s), killed_by(signal));
    const auto took = std::chrono::steady_clock::now() - asked;
    // One that ignores the request is killed after the grace time.
    EXPECT_LT(took, scanner_holds_out ? 8s : 2s);
    for (int pid : scanner_processes) EXPECT_TRUE(process_gone(pid)) << "process " << pid << " outlived the run";
    EXPECT_EQ(mode_of(log()), 0444u) << "the read-only attribute is back";
    const tcflag_t cooked = ECHO | ICANON | ISIG | ECHOCTL;
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked) << "the terminal is as found";
}

INSTANTIATE_TEST_SUITE_P(HostSafety, TerminationDuringScan,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == SIGTERM ? "SIGTERM" : "SIGHUP") +
                                    (std::get<1>(info.param) ? "_ScannerHoldsOut" : "_ScannerEnds");
                         });

// Every signal that asks for the end is one request: the scanner's group is
// asked with SIGTERM, whatever came, and the run ends after its cleanup.
class TerminationRequest : public HostSafety, public ::testing::WithParamInterface<int> {};

std::vector<int> termination_signals() {
    std::vector<int> signals = {SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU};
    for (int s : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) signals.push_back(s);
    return signals;
}

TEST_P(TerminationRequest, EndsTheScannersGroupWithSigtermAndPutsTheLogAndTerminalBack) {
    const int signal = GetParam();
    stamp_at("2026-05-01 10:00:00");
    set_mode(log(), 0444);
    clock = default_clock;  // a month later: due
    signal_noting_scanner(termination_signals(), false);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-1"}));
    ASSERT_TRUE(eventually([&] { return noted_pids().size() == 2; })) << "the scanner did not start";
    const std::vector<int> scanner_processes = noted_pids();
    t.kill(signal);
    // SIGXCPU's default would leave a core dump: that one ends as SIGTERM does.
    EXPECT_EQ(t.wait_for_exit(15s), killed_by(signal == SIGXCPU ? SIGTERM : signal));
    EXPECT_EQ(read_file(signals_record()), std::to_string(SIGTERM) + "\n") << "what the scanner was sent";
    for (int pid : scanner_processes) EXPECT_TRUE(process_gone(pid)) << "process " << pid << " outlived the run";
    EXPECT_EQ(mode_of(log()), 0444u) << "the read-only attribute is back";
    const tcflag_t cooked = ECHO | ICANON | ISIG | ECHOCTL;
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked) << "the terminal is as found";
}

INSTANTIATE_TEST_SUITE_P(HostSafety, TerminationRequest, ::testing::ValuesIn(termination_signals()),
                         [](const auto& info) { return signal_name(info.param); });

TEST_F(HostSafety, SecondRequestWithinTheGraceStillEndsTheScannersGroupAndPutsTheLogBack) {
    stamp_at("2026-05-01 10:00:00");
    set_mode(log(), 0444);
    clock = default_clock;
    signal_noting_scanner({SIGTERM}, true);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-1"}));
    ASSERT_TRUE(eventually([&] { return noted_pids().size() == 2; })) << "the scanner did not start";
    const std::vector<int> scanner_processes = noted_pids();
    t.kill(SIGTERM);
    // The first request has reached the scanner, which holds out: the run is in its grace time.
    ASSERT_TRUE(eventually([&] { return exists(signals_record()); }));
    t.kill(SIGTERM);
    EXPECT_EQ(t.wait_for_exit(15s), killed_by(SIGTERM));
    for (int pid : scanner_processes) EXPECT_TRUE(process_gone(pid)) << "process " << pid << " outlived the run";
    EXPECT_EQ(mode_of(log()), 0444u) << "the read-only attribute is back";
    const tcflag_t cooked = ECHO | ICANON | ISIG | ECHOCTL;
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked) << "the terminal is as found";
}

TEST_F(HostSafety, HangUpIgnoredByTheCallerStaysIgnoredThroughTheScan) {
    const std::string go = scratch / "records/go";
    scratch.write("c/fprot/F-PROT",
                  script_start + "echo $$ > " + quoted(pids_record()) + "\nwhile [ ! -e " + quoted(go) +
                      " ]; do sleep 0.05; done\nexit 0\n",
                  0755);
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    cmd.args.insert(cmd.args.begin(), {"--ignore-signal=HUP", cmd.program});
    cmd.program = "/usr/bin/env";
    terminal t(cmd);
    ASSERT_TRUE(eventually([&] { return noted_pids().size() == 1; })) << "the scanner did not start";
    t.kill(SIGHUP);
    ::kill(noted_pids()[0], SIGHUP);
    write_file(go, "");
    EXPECT_EQ(t.wait_for_exit(15s), exited(0));
    EXPECT_EQ(read_file(log()).size(), 20u) << "the scan ended clean and was stamped";
}

// ---- What the scanner leaves behind ---------------------------------------------------

struct left_behind_case {
    const char* name;
    std::string starts;  // the shell command that leaves a process running
};
void PrintTo(const left_behind_case& c, std::ostream* out) { *out << c.name; }

const left_behind_case left_behind_cases[] = {
    {"DaemonInASessionOfItsOwn", "setsid sleep 60"},
    {"ChildInAGroupOfItsOwn", "perl -e 'setpgrp(0, 0); exec \"sleep\", \"60\"'"},
    {"DaemonIgnoringTermination", "(trap '' TERM; exec setsid sleep 60)"},
};

class LeftBehind : public HostSafety, public ::testing::WithParamInterface<left_behind_case> {};

TEST_P(LeftBehind, IsEndedWhenTheScannerEnds) {
    scratch.write("c/fprot/F-PROT",
                  script_start + GetParam().starts + " </dev/null >/dev/null 2>&1 &\necho $! > " +
                      quoted(pids_record()) + "\nexit 0\n",
                  0755);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    EXPECT_EQ(t.wait_for_exit(15s), exited(0));
    const std::vector<int> left = noted_pids();
    ASSERT_EQ(left.size(), 1u) << "the scanner started nothing";
    EXPECT_TRUE(process_gone(left[0])) << "process " << left[0] << " outlived the run";
    if (!process_gone(left[0])) ::kill(left[0], SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(HostSafety, LeftBehind, ::testing::ValuesIn(left_behind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostSafety, SchedulerKilledOutrightTakesTheScannerWithIt) {
    // It ignores the hang-up the terminal sends as its session's leader ends.
    const fake_scanner fprot = sleeping_scanner(60, true);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    ASSERT_TRUE(eventually([&] { return fprot.pids().size() == 2; })) << "the scanner did not start";
    const int scanner = fprot.pids()[0];
    t.kill(SIGKILL);
    EXPECT_EQ(t.wait_for_exit(), killed_by(SIGKILL));
    EXPECT_TRUE(eventually([&] { return process_gone(scanner); })) << "the scanner outlived the run";
}

// ---- Links and the drive boundary --------------------------------------------------

class Links : public HostSafety, public ::testing::WithParamInterface<bool> {
protected:
    command program(const std::string& name, std::vector<std::string> args) {
        command cmd = HostSafety::program(name, std::move(args));
        cmd.without_openat2 = GetParam();
        return cmd;
    }
    run_result run(const std::string& name, std::vector<std::string> args) {
        return run_piped(program(name, std::move(args)));
    }
};

TEST_P(Links, LinkToAFileOutsideTheDrivesIsNoLogAndIsNeverWritten) {
    const std::string outside = scratch.write("outside/secret", "not a log", 0444);
    scratch.make_dir("c/shared");
    link(outside, "c/shared/F-PROT.!LG");
    const fake_scanner fprot = scanner(0);
    for (const char* interval : {"/D-0", "/D-1"}) {
        SCOPED_TRACE(interval);
        const run_result r = run("cadensav", {"C:\\FPROT", "C:\\SHARED\\F-PROT.!LG", interval});
        // Nothing is there to read, so the scan is due; nothing may be made there either.
        EXPECT_EQ(r.status, exited(201)) << r.err;
        EXPECT_EQ(read_file(outside), "not a log");
        EXPECT_EQ(mode_of(outside), 0444u);
    }
    EXPECT_EQ(fprot.runs(), 2);
    const run_result q = run("cadnq", {"C:\\SHARED\\F-PROT.!LG", "/D-1"});
    EXPECT_EQ(q.status, exited(1));
    EXPECT_EQ(q.out, quick_not_found);
    struct stat st {};
    EXPECT_EQ(::lstat((scratch / "c/shared/F-PROT.!LG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
}

TEST_P(Links, LinkToAFolderOutsideInTheMiddleOfAPathLeadsNowhere) {
    scratch.write("outside/F-PROT.!LG", stamp_at(default_clock));
    link(scratch / "outside", "c/out");
    link("../../outside", "c/work/rel");
    for (const char* path : {"C:\\OUT\\F-PROT.!LG", "C:\\WORK\\REL\\F-PROT.!LG"}) {
        SCOPED_TRACE(path);
        const run_result q = run("cadnq", {path, "/D-1"});
        EXPECT_EQ(q.status, exited(1));
        EXPECT_EQ(q.out, quick_not_found);
    }
    // The scheduler finds no such folder.
    const run_result r = run("cadensav", {"C:\\FPROT", "C:\\OUT\\F-PROT.!LG", "/D-1"});
    EXPECT_EQ(r.status, exited(202)) << r.err;
}

TEST_P(Links, LinksThatStayInsideTheDriveKeepWorking) {
    scratch.make_dir("c/keep/logs");
    scratch.make_dir("c/shared");
    link("../keep/relative.lg", "c/shared/REL.LG");
    link(scratch / "c/keep/absolute.lg", "c/shared/ABS.LG");
    link(scratch / "c/keep/logs", "c/linked");
    const fake_scanner fprot = scanner(0);
    const struct {
        const char* log;
        const char* lands_in;
    } cases[] = {
        {"C:\\SHARED\\REL.LG", "c/keep/relative.lg"},
        {"C:\\SHARED\\ABS.LG", "c/keep/absolute.lg"},
        {"C:\\LINKED\\NEW.LG", "c/keep/logs/NEW.LG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        const run_result r = run("cadensav", {"C:\\FPROT", c.log, "/D-1"});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(read_file(scratch / c.lands_in).size(), 20u);
        const run_result again = run("cadensav", {"C:\\FPROT", c.log, "/D-1"});
        EXPECT_EQ(again.out, scheduler_date_not_due) << again.err;
        const run_result q = run("cadnq", {c.log, "/D-1"});
        EXPECT_EQ(q.out, quick_date_not_exceeded);
    }
    struct stat st {};
    for (const char* at : {"c/shared/REL.LG", "c/shared/ABS.LG", "c/linked"}) {
        EXPECT_EQ(::lstat((scratch / at).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << at << " is still a link";
    }
    EXPECT_EQ(fprot.runs(), 3);
}

INSTANTIATE_TEST_SUITE_P(HostSafety, Links, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithoutOpenat2" : "WithOpenat2"; });

// ---- The scanner started as it was found ------------------------------------------------

// Another user swaps a folder on the scanner's path for a link out of the
// drive, and back, as fast as it can while root runs the scheduler again and
// again: whatever runs must be the file the scheduler found inside the drive.
TEST_F(HostSafety, ScannerFolderSwappedForALinkNeverRunsAProgramOutsideTheDrive) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to swap as another user";
    const std::string team = scratch.make_dir("c/team", 0777);
    const fake_scanner inside = make_fake_scanner(scratch.make_dir("c/team/swap"), scratch / "records", {});
    const std::string outside_runs = scratch / "records/outside.runs";
    scratch.write("outside/F-PROT", "#!/bin/sh\necho ran >> " + outside_runs + "\nexit 0\n", 0755);
    for (const char* at : {"c/team/swap", "outside", "outside/F-PROT"})
        ASSERT_EQ(::chown((scratch / at).c_str(), 65534, 65534), 0) << at;
    ASSERT_EQ(::symlink((scratch / "outside").c_str(), (team + "/other").c_str()), 0);

    // The other user's swapping, for as long as the runs go on.
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(1);
        const int folder = ::open(team.c_str(), O_PATH | O_DIRECTORY);
        for (;;) ::renameat2(folder, "swap", folder, "other", RENAME_EXCHANGE);
    }
    ASSERT_GT(swapper, 0);
    int runs = 0;
    const auto end = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < end) {
        run("cadensav", {"C:\\TEAM\\SWAP", "/D-0"});
        ++runs;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_FALSE(exists(outside_runs)) << read_file(outside_runs).size() / 4 << " of " << runs
                                       << " runs started the program outside";
    EXPECT_GT(inside.runs(), 0) << "of " << runs << " runs";
}

// ---- A folder out of reach ------------------------------------------------------------

TEST_F(HostSafety, LogInAFolderOutOfReachIsALogThatCannotBeOpened) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
    scratch.write("c/private/F-PROT.!LG", stamp_at(default_clock));
    set_mode(scratch / "c/private", 0700);
    set_mode(scratch / "c/work", 0777);
    const fake_scanner fprot = scanner(0);
    command cmd = program("cadensav", {"C:\\FPROT", "C:\\PRIVATE\\F-PROT.!LG", "/D-1"});
    cmd.as_nobody = true;
    const int runs_before = fprot.runs();
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(200)) << r.err;
    EXPECT_NE(r.err.find(" Cannot open the Log File C:\\PRIVATE\\F-PROT.!LG\n                      Please contact "
                         "your PC or LAN Manager.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Please Wait."), std::string::npos) << "no scan";
    EXPECT_EQ(fprot.runs(), runs_before);

    command quick = program("cadnq", {"C:\\PRIVATE\\F-PROT.!LG", "/D-1"});
    quick.as_nobody = true;
    const run_result q = run_piped(quick);
    EXPECT_EQ(q.status, exited(1));
    EXPECT_EQ(q.out, quick_not_found);
}

}  // namespace
}  // namespace e2e
