// How much the front end does at once: the engine's threads, one for each
// core the run may use, and the requests it keeps in flight at the daemon.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "daemon_socket.hpp"
#include "front_end_command.hpp"
#include "harness/text_of_tests.hpp"
#include "process_view.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string marker = "CADENSAV-CONCURRENCY-MARKER";

class FrontEndAtOnce : public suite_test {
protected:
    void SetUp() override {
        copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
        copy_program("fprot-engine", scratch / "c/fprot", "fprot-engine");
        scratch.make_dir("c/data");
        scratch.make_dir("db");
        scratch.make_dir("cache");
        scratch.write("db/suite.ndb", "Cadensav.Test.Virus:0:*:" + hex_of(marker) + "\n");
    }
    command front_end(std::vector<std::string> words) {
        return front_end_command(program("cadensav", {}), scratch, std::move(words));
    }
    void make_files(const std::string& folder, int count, const std::string& name_stem = "f") {
        for (int i = 0; i < count; ++i) scratch.write(folder + "/" + name_stem + std::to_string(i) + ".txt", "clean\n");
    }
};

std::string text_of(const std::string& path) {
    std::ifstream f(path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::size_t entries_in(const std::string& folder) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// The first two CPUs this test may run on, as taskset's list.
std::string two_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &set)) list += (taken++ ? "," : "") + std::to_string(cpu);
    return list;
}

// The front end's engine, started for a scan under taskset and seen from
// /proc while it is under way: the front end's standard output is a pipe of
// one page that is not read until the front end waits in a write, by which
// time the engine has answered files and its threads are all up.
TEST_F(FrontEndAtOnce, UnderTasksetToTwoCpusTheEngineScansOnTwoThreads) {
    const std::string cpus = two_cpus();
    if (cpus.find(',') == std::string::npos) GTEST_SKIP() << "this test may use fewer than two CPUs";
    // Names long enough that the listing outgrows the page.
    make_files("c/data", 120, std::string(120, 'n'));
    command cmd = front_end({"C:\\DATA", "/LIST"});
    cmd.env.unset("FPROT_THREADS");
    cmd.args.insert(cmd.args.begin(), {"-c", cpus, cmd.program});
    cmd.program = "/usr/bin/taskset";
    const detail::child_plan plan = detail::plan_child(cmd);
    int out[2], status_pipe[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(status_pipe, O_CLOEXEC), 0);
    ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 2);
        detail::exec_child(plan, status_pipe[1]);
    }
    ::close(out[1]);
    ::close(status_pipe[1]);
    ASSERT_EQ(detail::read_start_error(status_pipe[0], plan), "");
    ::close(status_pipe[0]);

    const bool held = eventually([&] { return blocked_in(pid) == SYS_write; }, 30s);
    pid_t engine = -1;
    for (pid_t member : detail::session_members(pid))
        if (member != pid &&
            text_of("/proc/" + std::to_string(member) + "/cmdline").find("--threads=") != std::string::npos)
            engine = member;
    const std::string arguments = engine > 0 ? text_of("/proc/" + std::to_string(engine) + "/cmdline") : "";
    const std::size_t threads = engine > 0 ? entries_in("/proc/" + std::to_string(engine) + "/task") : 0;

    std::string listing;
    char block[4096];
    for (ssize_t n; (n = ::read(out[0], block, sizeof block)) > 0;) listing.append(block, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    detail::kill_session(pid);

    ASSERT_TRUE(held) << "the front end never waited in a write";
    ASSERT_GT(engine, 0) << "no engine was running";
    EXPECT_NE(arguments.find(std::string("--threads=2\0", 12)), std::string::npos) << arguments;
    EXPECT_EQ(threads, 2u);
    EXPECT_EQ(from_wait_status(status), exited(0)) << listing;
    EXPECT_NE(listing.find("Scanned 120 files: 0 infected"), std::string::npos) << listing;
}

// ---- The daemon's window ----------------------------------------------------------------

// A daemon of the test's own, as root, on a local socket: PONG to a PING,
// no VERSION, and in a session the self-test answered at once and every
// later file held until `window` of them are in flight (or the session's
// end came). Then it looks for a request past the window, and
// answers every file held as found, or, ending mid-window, answers half of
// them and closes the session and its socket. The most files it ever held
// at once go to a record file after each change.
class window_daemon {
public:
    window_daemon(const std::string& socket, const std::string& record, std::size_t window, bool ends_mid_window) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = listen_on_socket(socket, 16);
            if (fd < 0 || ::write(ready[1], "", 1) != 1) ::_exit(1);
            for (session s{record, window};;) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (s.serve(c, ends_mid_window)) {
                    ::close(c);
                    ::close(fd);
                    ::unlink(socket.c_str());
                    ::pause();
                }
                ::close(c);
            }
        }
        ::close(ready[1]);
        char byte;
        if (::read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the daemon does not listen on " << socket;
        ::close(ready[0]);
    }
    ~window_daemon() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    window_daemon(const window_daemon&) = delete;
    window_daemon& operator=(const window_daemon&) = delete;

private:
    struct session {
        std::string record;
        std::size_t window;
        std::size_t most = 0;
        std::vector<long> held{};
        long requests = 0;
        int rounds = 0;
        bool ended = false;

        // One connection; true when the daemon ended in it.
        bool serve(int c, bool ends_mid_window) {
            std::string seen;
            for (;;) {
                if (!take(c, seen, -1)) return false;
                if (seen.find(std::string("zPING\0", 6)) != std::string::npos) {
                    ::write(c, "PONG\0", 5);
                    seen.clear();
                }
                if (seen.find("zVERSION") != std::string::npos) return false;
                if (held.size() < window && !ended) continue;
                // A request past the window would be on its way by now: the
                // first time, looked for a while; later, in what has come.
                while (!ended && take(c, seen, rounds++ == 0 ? 200 : 0)) {}
                if (ends_mid_window && !ended) {
                    answer(c, held.size() / 2);
                    return true;
                }
                answer(c, held.size());
                if (ended) return false;
            }
        }
        // Reads what came within wait_ms (-1: however long), counting the
        // files; false when nothing came or the connection ended.
        bool take(int c, std::string& seen, int wait_ms) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, wait_ms) <= 0) return false;
            char block[4096];
            const ssize_t n = receive_closing_descriptors(c, block, sizeof block);
            if (n <= 0) return false;
            seen.append(block, static_cast<std::size_t>(n));
            for (std::size_t at; (at = seen.find(std::string("zFILDES\0", 8))) != std::string::npos;) {
                seen.erase(0, at + 8);
                if (++requests == 1) {
                    ::write(c, "1: fd[9]: OK\0", 13);
                    continue;
                }
                held.push_back(requests);
                most = std::max(most, held.size());
                std::FILE* f = std::fopen(record.c_str(), "w");
                if (f != nullptr) std::fprintf(f, "%zu\n", most), std::fclose(f);
            }
            if (seen.find(std::string("zEND\0", 5)) != std::string::npos) ended = true;
            return true;
        }
        void answer(int c, std::size_t count) {
            std::string replies;
            for (std::size_t i = 0; i < count; ++i)
                replies += std::to_string(held[i]) + ": fd[9]: Cadensav.Test.Virus.UNOFFICIAL FOUND" + '\0';
            held.erase(held.begin(), held.begin() + static_cast<long>(count));
            ::write(c, replies.data(), replies.size());
        }
    };
    pid_t pid_ = -1;
};

// Every file holds the marker, so that each one's verdict shows: the
// daemon's, or, for a file it held when it ended, the front end's own
// engine's.
TEST_F(FrontEndAtOnce, TheDaemonIsGivenFourFilesForEachOfItsThreadsAtOnceAndLosesNoneWhenItEnds) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for a daemon its peer's user makes trusted";
    for (int i = 0; i < 140; ++i) scratch.write("c/data/m" + std::to_string(i) + ".txt", "x " + marker + " x\n");
    const std::string socket = scratch.make_dir("clamd", 0755) + "/clamd.sock";
    const struct {
        const char* name;
        std::string configuration;  // past the socket and the database
        std::size_t window;
        bool ends_mid_window;
    } cases[] = {
        {"three threads", "MaxThreads 3\n", 12, false},
        {"the daemon's defaults, ten threads", "", 40, false},
        {"a queue shorter than the threads' share", "MaxThreads 4\nMaxQueue 6\n", 6, false},
        {"many threads and a long queue", "MaxThreads 64\nMaxQueue 1000\n", 128, false},
        {"one thread, ending mid-window", "MaxThreads 1\n", 4, true},
        {"five threads, ending mid-window", "MaxThreads 5\n", 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(socket.c_str());
        const std::string record = scratch / "most-in-flight";
        ::unlink(record.c_str());
        const window_daemon daemon(socket, record, c.window, c.ends_mid_window);
        command cmd = front_end({"C:\\DATA", "/LIST"});
        const std::string configuration =
            scratch.write("clamd.conf", "LocalSocket " + socket + "\nAlertExceedsMax yes\nDatabaseDirectory " +
                                            (scratch / "db") + "\n" + c.configuration);
        // A window smaller than the daemon waits for would end in this timeout.
        cmd.env.unset("FPROT_DATABASE").set("FPROT_CLAMD_CONF", configuration).set("FPROT_DAEMON_TIMEOUT", "20");
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
        EXPECT_EQ(read_file(record), std::to_string(c.window) + "\n") << "the most files in flight at once";
        EXPECT_EQ(r.out.rfind("F-PROT: scanning with ClamAV's daemon, database without a version.\n", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("gave no answer"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("; ClamAV's engine scans the rest.\n") != std::string::npos, c.ends_mid_window) << r.out;
        EXPECT_NE(r.out.find("Scanned 140 files: 140 infected, 0 suspicious, 0 errors;"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace e2e
