// How much the front end does at once: the engine's threads, one for each
// core the run may use, and the requests it keeps in flight at the daemon.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace e2e
