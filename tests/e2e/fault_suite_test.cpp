// What hosts really do to the programs: a scanner killed by a signal, log
// files that are devices, short, damaged or out of the user's reach, scanner
// paths that cannot be started, and standard input closed, short or empty.
// Every case ends with its errorlevel or a clear message, leaves the terminal
// as it found it, and writes no log unless the scan was clean.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_view.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr tcflag_t cooked = ECHO | ICANON | ISIG;

const std::string clean_line = "\nF-PROT found no viruses.\n";
const std::string key_prompt = "Press any key to continue.";
const std::string pause_line = "CADENSAV has stopped for a key to be pressed.";
const std::string usage_line = "To clear this display, press <Esc>.";
const std::string undefined_code_line = "There is no defined error code screen for the";
const std::string quick_not_found = "                           CADNQ Log File not found.\n";
const std::string quick_date_not_exceeded = "               CADENPRO program Date\\Parameter not exceeded.\n";

// What a sanitized program prints when it finds a fault in itself.
bool has_sanitizer_report(const std::string& err) {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

// ---- The process as the kernel sees it ---------------------------------------

// Processor time used so far, user and system, in clock ticks.
long cpu_ticks(pid_t pid) {
    const auto fields = stat_fields(pid);
    if (fields.size() < 13) return -1;
    return std::stol(fields[11]) + std::stol(fields[12]);
}

// Asleep in the kernel, and not in the tone's delay or waiting for the scanner:
// that is, waiting for something that does not come.
bool waiting_for_ever(pid_t pid) {
    const auto fields = stat_fields(pid);
    if (fields.empty() || fields[0] != "S") return false;
    const auto call = blocked_in(pid);
    // Not the wait for the scanner.
    if (!call || *call < 0 || *call == SYS_wait4 || *call == SYS_waitid) return false;
    for (long c : sleep_calls)
        if (*call == c) return false;
    return true;
}

void make_fifo(const std::string& path) { EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

// ---- A program left running with its standard input at an end ---------------

enum class input_end { closed, dev_null, empty_pipe };

std::string input_end_name(input_end e) {
    switch (e) {
        case input_end::closed:
            return "Closed";
        case input_end::dev_null:
            return "DevNull";
        case input_end::empty_pipe:
            return "EmptyPipe";
    }
    return "";
}

// Started in a session of its own, output discarded, watched through /proc;
// killed with everything it started when the object goes.
struct background_run {
    detail::child_plan plan;
    pid_t pid = -1;
    bool reaped = false;

    background_run(const command& cmd, input_end input) : plan(detail::plan_child(cmd)) {
        int status_pipe[2], in[2] = {-1, -1};
        if (::pipe2(status_pipe, O_CLOEXEC) != 0 || (input == input_end::empty_pipe && ::pipe2(in, O_CLOEXEC) != 0)) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        pid = ::fork();
        if (pid == 0) {
            ::setsid();
            switch (input) {
                case input_end::closed:
                    ::close(0);
                    break;
                case input_end::dev_null:
                    ::dup2(null_fd, 0);
                    break;
                case input_end::empty_pipe:
                    ::dup2(in[0], 0);
                    break;
            }
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            detail::exec_child(plan, status_pipe[1]);
        }
        ::close(status_pipe[1]);
        ::close(null_fd);
        // The writing end goes at once: the program finds its input at its end.
        if (in[0] >= 0) ::close(in[0]), ::close(in[1]);
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
        } else if (const std::string why = detail::read_start_error(status_pipe[0], plan); !why.empty()) {
            ADD_FAILURE() << "cannot start " << cmd.program << ": " << why;
        }
        ::close(status_pipe[0]);
    }
    background_run(const background_run&) = delete;
    background_run& operator=(const background_run&) = delete;

    bool running() {
        if (pid <= 0 || reaped) return false;
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        return !reaped;
    }

    ~background_run() {
        if (pid <= 0) return;
        detail::kill_session(pid);
        ::kill(pid, SIGKILL);
        if (!reaped) {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }
        detail::release_child(plan, pid);
    }
};

// ---- The machine -----------------------------------------------------------------

class FaultSuite : public suite_test {
public:
    // Open to the tables' set-up functions.
    using suite_test::scanner;
    using suite_test::scratch;

    std::string default_log() const { return scratch / "c/work/F-PROT.!LG"; }

    // The standard machine with drive E: on the host's /dev.
    command with_devices(command cmd) {
        cmd.env.drives({{'C', scratch / "c"}, {'D', scratch / "d"}, {'E', "/dev"}});
        own_run_locks(cmd, scratch);
        return cmd;
    }

    // A clean scan writes the default log; its record.
    std::string stamped_log() {
        const fake_scanner fprot = scanner(0);
        const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        const std::string record = read_file(default_log());
        EXPECT_EQ(record.size(), 20u);
        return record;
    }
};

// ---- The scanner killed by a signal ----------------------------------------------

struct killed_scanner_case {
    int signal;
    int scan_result;  // termination type in the high byte, return code 0
};
void PrintTo(const killed_scanner_case& c, std::ostream* out) { *out << signal_name(c.signal); }

class ScannerKilled : public FaultSuite, public ::testing::WithParamInterface<killed_scanner_case> {};

// A scan that did not end is no clean scan: the undefined-code panel with the
// whole scan result, errorlevel 1 (never 0), and no log.
TEST_P(ScannerKilled, ShowsTheUndefinedCodePanelEndsWith1AndWritesNoLog) {
    const killed_scanner_case c = GetParam();
    const fake_scanner fprot = make_fake_scanner(scratch / "c/fprot", scratch / "records", {.signal = c.signal});
    const std::string code_text = "ERROR CODE " + std::to_string(c.scan_result);
    {
        terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
        ASSERT_TRUE(t.wait_for_text(pause_line));
        EXPECT_TRUE(t.wait_for_text(undefined_code_line));
        EXPECT_EQ(t.text_at(52, 4, static_cast<int>(code_text.size())), code_text);
        t.send("x");
        EXPECT_EQ(t.wait_for_exit(), exited(1));
        EXPECT_EQ(t.settings().c_lflag & cooked, cooked);
        EXPECT_TRUE(scroll_region_given_back(t.received()));
    }
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
    EXPECT_EQ(r.status, exited(1)) << r.err;
    EXPECT_NE(r.err.find(code_text), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(pause_line), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(has_sanitizer_report(r.err)) << r.err;
    EXPECT_EQ(fprot.runs(), 2);
    EXPECT_FALSE(exists(default_log()));
}

INSTANTIATE_TEST_SUITE_P(FaultSuite, ScannerKilled,
                         ::testing::Values(killed_scanner_case{SIGKILL, 512}, killed_scanner_case{SIGTERM, 512},
                                           killed_scanner_case{SIGSEGV, 512}, killed_scanner_case{SIGINT, 256},
                                           killed_scanner_case{SIGQUIT, 256}),
                         [](const auto& info) { return signal_name(info.param.signal); });

// ---- Log files of every kind -------------------------------------------------------
// (Logs that cannot be written end 201: host_safety_test's
// LogThatCannotBeWrittenAfterACleanScanEndsWith201.)

enum class log_after {
    no_file,  // the log word named a device: nothing in the start directory
    stamped,  // a fresh record
};

struct log_case {
    const char* name;
    std::function<void(FaultSuite&)> make;
    std::vector<std::string> args;
    log_after after;
};
void PrintTo(const log_case& c, std::ostream* out) { *out << c.name; }

class LogKinds : public FaultSuite, public ::testing::WithParamInterface<log_case> {};

// The scan is due for each of them, and each is written as a clean end.
TEST_P(LogKinds, EndCleanly) {
    const log_case& c = GetParam();
    c.make(*this);
    const fake_scanner fprot = scanner(0);
    const run_result r = run_piped(with_devices(program("cadensav", c.args)));
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(fprot.runs(), 1) << "the scan was due";
    EXPECT_FALSE(has_sanitizer_report(r.err)) << r.err;
    EXPECT_EQ(r.out, clean_line);
    switch (c.after) {
        case log_after::no_file:
            EXPECT_FALSE(exists(default_log()));
            break;
        case log_after::stamped: {
            EXPECT_EQ(read_file(default_log()).size(), 20u);
            const run_result quick = run("cadnq", {"C:\\WORK\\F-PROT.!LG", "/D-1"});
            EXPECT_EQ(quick.status, exited(0));
            EXPECT_NE(quick.out.find(quick_date_not_exceeded), std::string::npos) << quick.out;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FaultSuite, LogKinds,
    ::testing::Values(log_case{"NullDevice", [](FaultSuite&) {}, {"C:\\FPROT", "E:\\NULL", "/D-0"}, log_after::no_file},
                      log_case{"EmptyFile",
                               [](FaultSuite& s) { s.scratch.write("c/work/F-PROT.!LG", ""); },
                               {"C:\\FPROT", "/D-1"},
                               log_after::stamped}),
    [](const auto& info) { return std::string(info.param.name); });

// A log of 7 bytes is read as those bytes and 13 zero bytes, by both programs.
TEST_F(FaultSuite, SevenByteLogReadsAsThoseBytesAndThirteenZeros) {
    clock = "2026-05-31 22:40:00";
    const std::string real = stamped_log();
    clock = default_clock;
    const std::string padding(13, '\0');
    auto quick_on = [&](const std::string& bytes, const char* interval) {
        write_file(default_log(), bytes);
        return run("cadnq", {"C:\\WORK\\F-PROT.!LG", interval});
    };
    std::mt19937 random(7);
    std::string noise(7, '\0');
    for (char& b : noise) b = static_cast<char>(random() & 0xFF);
    for (const std::string& seven : {real.substr(0, 7), noise}) {
        struct answers {
            std::vector<run_result> quick;
            std::vector<run_result> scheduler;
            std::vector<int> scans;
        };
        auto answers_for = [&](const std::string& bytes) {
            answers a;
            for (const char* interval : {"/D-1", "/T-1", "/Q-1"}) a.quick.push_back(quick_on(bytes, interval));
            // The longest date interval is due only for a stamp in the future.
            for (const char* interval : {"/T-1", "/D-2147483647"}) {
                write_file(default_log(), bytes);
                const fake_scanner fprot = scanner(0);
                a.scheduler.push_back(run("cadensav", {"C:\\FPROT", interval}));
                a.scans.push_back(fprot.runs());
            }
            return a;
        };
        SCOPED_TRACE(seven == noise ? "noise" : "a record's first bytes");
        const answers short_log = answers_for(seven);
        const answers padded = answers_for(seven + padding);
        for (std::size_t i = 0; i < short_log.quick.size(); ++i) {
            EXPECT_EQ(short_log.quick[i].status, padded.quick[i].status) << i;
            EXPECT_EQ(short_log.quick[i].out, padded.quick[i].out) << i;
        }
        for (std::size_t i = 0; i < short_log.scheduler.size(); ++i) {
            EXPECT_EQ(short_log.scheduler[i].status, exited(0)) << short_log.scheduler[i].err;
            EXPECT_EQ(short_log.scheduler[i].out, padded.scheduler[i].out) << i;
            EXPECT_EQ(short_log.scans[i], padded.scans[i]) << i;
        }
    }
}

// Twenty bytes of noise: a verdict, never a crash. With a time interval the
// quick checker answers 1 exactly when the scheduler finds the scan due; with
// a date interval its 1 means due for the scheduler too.
TEST_F(FaultSuite, RandomLogGetsAVerdictFromBothProgramsAndOnlyACleanScanRewritesIt) {
    struct noise_case {
        unsigned seed;
        const char* interval;
    };
    const noise_case cases[] = {{1, "/T-1"}, {2, "/T-1"},  {3, "/T-36"}, {4, "/T-0:30"}, {5, "/D-1"},
                                {6, "/D-1"}, {7, "/D-30"}, {8, "/D-0"},  {9, "/T-1"},    {10, "/D-2"}};
    for (const noise_case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " " + c.interval);
        std::mt19937 random(c.seed);
        std::string bytes(20, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        write_file(default_log(), bytes);

        const run_result quick = run("cadnq", {"C:\\WORK\\F-PROT.!LG", c.interval});
        EXPECT_TRUE(quick.status == exited(0) || quick.status == exited(1)) << quick.status;
        EXPECT_FALSE(has_sanitizer_report(quick.err)) << quick.err;
        EXPECT_EQ(read_file(default_log()), bytes) << "the quick checker only reads";

        const fake_scanner fprot = scanner(0);
        const run_result r = run("cadensav", {"C:\\FPROT", c.interval});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_FALSE(has_sanitizer_report(r.err)) << r.err;
        const bool scanned = fprot.runs() == 1;
        if (scanned) {
            EXPECT_EQ(r.out, clean_line);
            EXPECT_EQ(read_file(default_log()).size(), 20u);
            EXPECT_NE(read_file(default_log()), bytes);
        } else {
            EXPECT_NE(r.out.find("not exceeded"), std::string::npos) << r.out;
            EXPECT_EQ(read_file(default_log()), bytes);
        }
        if (c.interval[1] == 'T') {
            EXPECT_EQ(scanned, quick.status == exited(1)) << quick.out;
        } else if (quick.status == exited(1)) {
            EXPECT_TRUE(scanned) << quick.out;
        }
    }
}

// ---- Logs out of the user's reach ------------------------------------------------

struct reach_case {
    const char* name;
    mode_t mode;       // of the root-owned log
    std::string line;  // the scheduler's message
    int quick_code;    // the quick checker's answer
    std::string quick_line;
};
void PrintTo(const reach_case& c, std::ostream* out) { *out << c.name; }

class LogOutOfReach : public FaultSuite, public ::testing::WithParamInterface<reach_case> {};

TEST_P(LogOutOfReach, SchedulerEndsWith200AndTheCheckerAnswers) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to run a program as nobody";
    const reach_case& c = GetParam();
    const std::string record = stamped_log();
    set_mode(default_log(), c.mode);
    const fake_scanner fprot = scanner(0);

    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    cmd.as_nobody = true;
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(200)) << r.err;
    EXPECT_NE(r.err.find(c.line + "                      Please contact your PC or LAN Manager.\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(key_prompt), std::string::npos);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fprot.runs(), 0) << "nothing is scanned on a log that cannot be read";
    EXPECT_EQ(mode_of(default_log()), c.mode);
    EXPECT_EQ(read_file(default_log()), record);

    command quick = program("cadnq", {"C:\\WORK\\F-PROT.!LG", "/D-1"});
    quick.as_nobody = true;
    const run_result q = run_piped(quick);
    EXPECT_EQ(q.status, exited(c.quick_code));
    EXPECT_NE(q.out.find(c.quick_line), std::string::npos) << q.out;
}

INSTANTIATE_TEST_SUITE_P(FaultSuite, LogOutOfReach,
                         ::testing::Values(reach_case{"Unreadable", 0200,
                                                      " Cannot open the Log File C:\\WORK\\F-PROT.!LG\n", 1,
                                                      quick_not_found},
                                           reach_case{"ReadOnlyAndNotOurs", 0444,
                                                      "Could not make C:\\WORK\\F-PROT.!LG a read and write file\n", 0,
                                                      quick_date_not_exceeded}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Scanner paths that cannot be started --------------------------------------

struct unstartable_case {
    const char* name;
    std::function<void(FaultSuite&)> make;
    std::string word;
    std::string reported;  // the path in the message
};
void PrintTo(const unstartable_case& c, std::ostream* out) { *out << c.name; }

class UnstartableScanner : public FaultSuite, public ::testing::WithParamInterface<unstartable_case> {};

TEST_P(UnstartableScanner, EndsWith204AndWritesNoLog) {
    const unstartable_case& c = GetParam();
    c.make(*this);
    const run_result r = run("cadensav", {c.word, "/D-0"});
    EXPECT_EQ(r.status, exited(204)) << r.err;
    EXPECT_NE(r.err.find("                The file " + c.reported +
                         " could not be found.\n     Please contact your PC or LAN Manager.  F-PROT.EXE could not "
                         "execute.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(has_sanitizer_report(r.err)) << r.err;
    EXPECT_FALSE(exists(default_log()));
}

INSTANTIATE_TEST_SUITE_P(
    FaultSuite, UnstartableScanner,
    ::testing::Values(
        // A folder named F-PROT is no program, and nothing beside it is.
        unstartable_case{"FolderNamedByItsParent", [](FaultSuite& s) { s.scratch.make_dir("c/fprot/F-PROT"); },
                         "C:\\FPROT", "C:\\FPROT\\F-PROT"},
        // Named itself, the folder is completed with F-PROT, which it does not hold.
        unstartable_case{"FolderNamedItself", [](FaultSuite& s) { s.scratch.make_dir("c/fprot/F-PROT"); },
                         "C:\\FPROT\\F-PROT", "C:\\FPROT\\F-PROT\\F-PROT"},
        unstartable_case{"NotExecutable", [](FaultSuite& s) { set_mode(s.scanner(0).path, 0644); }, "C:\\FPROT",
                         "C:\\FPROT\\F-PROT"},
        unstartable_case{
            "DanglingSymlink",
            [](FaultSuite& s) {
                EXPECT_EQ(::symlink((s.scratch / "c/fprot/GONE").c_str(), (s.scratch / "c/fprot/F-PROT").c_str()), 0);
            },
            "C:\\FPROT", "C:\\FPROT\\F-PROT"},
        unstartable_case{"EmptyExecutable", [](FaultSuite& s) { s.scratch.write("c/fprot/F-PROT", "", 0755); },
                         "C:\\FPROT", "C:\\FPROT\\F-PROT"},
        unstartable_case{"MissingInterpreter",
                         [](FaultSuite& s) { s.scratch.write("c/fprot/F-PROT", "#!/no/such/shell\n", 0755); },
                         "C:\\FPROT", "C:\\FPROT\\F-PROT"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Standard input closed, short or empty at every key wait -------------------

struct key_wait_case {
    const char* name;
    std::vector<std::string> args;
    int scanner_code;
    int code;
    std::string text;  // shown before the wait, on standard error or output
};
void PrintTo(const key_wait_case& c, std::ostream* out) { *out << c.name; }

const key_wait_case key_waits[] = {
    {"MessageScreen", {"Q:\\FPROT", "/D-0"}, 0, 202, key_prompt},
    {"PausePrompt", {"C:\\FPROT", "/D-0"}, 1, 1, pause_line},
    {"UsageScreen", {"/H"}, 0, 0, usage_line},
};

struct input_case {
    const char* name;
    piped_options options;
};
void PrintTo(const input_case& c, std::ostream* out) { *out << c.name; }

const input_case inputs[] = {
    {"Closed", {.close_stdin = true}},
    {"FewBytes", {.input = std::string("ab")}},
    {"DevNull", {}},
};

class InputAtKeyWait : public FaultSuite,
                       public ::testing::WithParamInterface<std::tuple<key_wait_case, input_case>> {};

TEST_P(InputAtKeyWait, EndsWithItsErrorlevelAndDoesNotHang) {
    const auto& [w, input] = GetParam();
    const fake_scanner fprot = scanner(w.scanner_code);
    const run_result r = run("cadensav", w.args, input.options);
    EXPECT_FALSE(r.status.timed_out) << "hangs at its key wait";
    EXPECT_EQ(r.status, exited(w.code)) << r.err;
    EXPECT_NE((r.err + r.out).find(w.text), std::string::npos) << r.err << r.out;
    EXPECT_FALSE(has_sanitizer_report(r.err)) << r.err;
    EXPECT_FALSE(exists(default_log()));
}

INSTANTIATE_TEST_SUITE_P(FaultSuite, InputAtKeyWait,
                         ::testing::Combine(::testing::ValuesIn(key_waits), ::testing::ValuesIn(inputs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// After a virus the keyboard stays locked also without a keyboard: the program
// waits for ever, asleep, using no processor time.
TEST_F(FaultSuite, KeyboardLockWithInputAtItsEndWaitsForEverWithoutUsingTheProcessor) {
    const fake_scanner fprot = scanner(3);
    std::vector<std::unique_ptr<background_run>> runs;
    const input_end ends[] = {input_end::closed, input_end::dev_null, input_end::empty_pipe};
    // A log each: runs of one log would wait for each other.
    for (input_end e : ends)
        runs.push_back(std::make_unique<background_run>(
            program("cadensav", {"C:\\FPROT", "C:\\WORK\\" + input_end_name(e) + ".!LG", "/D-0"}), e));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(input_end_name(ends[i]));
        background_run& run = *runs[i];
        // Past the tone (5 seconds) into the lock.
        ASSERT_TRUE(eventually([&] { return waiting_for_ever(run.pid) || !run.running(); }, 15s));
        ASSERT_TRUE(run.running()) << "the program ended";
        const long before = cpu_ticks(run.pid);
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(run.running()) << "the program ended";
        EXPECT_TRUE(waiting_for_ever(run.pid));
        const long after = cpu_ticks(run.pid);
        EXPECT_LE(after - before, 2) << "ticks used while locked";
        EXPECT_LE(after, 50) << "ticks used in all";
    }
    EXPECT_EQ(fprot.runs(), static_cast<int>(runs.size()));
    for (input_end e : ends) EXPECT_FALSE(exists(scratch / ("c/work/" + input_end_name(e) + ".!LG")));
}

// ---- The quick checker on logs that are no files --------------------------------

// A folder, a pipe or a device is no log file: not found, whatever it would give.

struct quick_case {
    const char* name;
    std::function<void(FaultSuite&)> make;
    std::string word;
    int code;
    std::string line;
};
void PrintTo(const quick_case& c, std::ostream* out) { *out << c.name; }

class QuickOddLogs : public FaultSuite, public ::testing::WithParamInterface<quick_case> {};

TEST_P(QuickOddLogs, AnswerWithoutHangingOrCrashing) {
    const quick_case& c = GetParam();
    c.make(*this);
    const run_result r = run_piped(with_devices(program("cadnq", {c.word, "/D-1"})), {.timeout = 5s});
    EXPECT_FALSE(r.status.timed_out) << "hangs";
    EXPECT_EQ(r.status, exited(c.code)) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_FALSE(has_sanitizer_report(r.err)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    FaultSuite, QuickOddLogs,
    ::testing::Values(quick_case{"DefaultLogIsAFolder", [](FaultSuite& s) { s.scratch.make_dir("c/work/F-PROT.!LG"); },
                                 "C:\\WORK\\F-PROT.!LG", 1, quick_not_found},
                      quick_case{"Pipe", [](FaultSuite& s) { make_fifo(s.default_log()); }, "C:\\WORK\\F-PROT.!LG", 1,
                                 quick_not_found},
                      quick_case{"NullDevice", [](FaultSuite&) {}, "E:\\NULL", 1, quick_not_found},
                      quick_case{"FullDevice", [](FaultSuite&) {}, "E:\\FULL", 1, quick_not_found},
                      quick_case{"ZeroDevice", [](FaultSuite&) {}, "E:\\ZERO", 1, quick_not_found}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
