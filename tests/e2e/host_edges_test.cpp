// What a Unix host can do to the programs that a PC never did: names that
// differ only in case, signal dispositions left by the caller, pipes closed
// early, file-server attributes. (A file size limit
// is a log write that fails: host_safety_test; a signal nobody handles is
// a terminal put back: keyboard_guard_test.)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "program_texts.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr tcflag_t cooked = ECHO | ICANON | ISIG;

class HostEdges : public suite_test {
protected:
    // Runs the command to its end with standard input and error on /dev/null
    // and standard output on out_fd, after prepare has set up the child's
    // process state (what a caller can leave behind).
    exit_status run_forked(const command& cmd, int out_fd, void (*prepare)()) {
        std::vector<std::string> env_text = cmd.env.entries();
        std::vector<char*> envp;
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> arg_text = {cmd.program};
        arg_text.insert(arg_text.end(), cmd.args.begin(), cmd.args.end());
        std::vector<char*> argv;
        for (std::string& a : arg_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            prepare();
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(out_fd >= 0 ? out_fd : null, 1);
            ::dup2(null, 2);
            if (::chdir(cmd.cwd.c_str()) != 0) ::_exit(120);
            ::execve(cmd.program.c_str(), argv.data(), envp.data());
            ::_exit(121);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return exit_status{};
        return from_wait_status(status);
    }
};

TEST_F(HostEdges, ExactNameComesFirstOnEveryLookupSoTheLogReadIsTheLogWritten) {
    // The start directory is C:\work; a folder WORK beside it is what
    // C:\WORK names exactly, and the default log lies there.
    scratch.make_dir("c/WORK");
    const fake_scanner fprot = scanner(0);
    EXPECT_EQ(run("cadensav", {"C:\\FPROT", "/D-1"}).status, exited(0));
    EXPECT_TRUE(exists(scratch / "c/WORK/F-PROT.!LG"));
    const run_result again = run("cadensav", {"C:\\FPROT", "/D-1"});
    EXPECT_EQ(again.status, exited(0));
    EXPECT_EQ(again.out, scheduler_date_not_due) << "the second run read another log than the first wrote";
    EXPECT_EQ(fprot.runs(), 1);
}

TEST_F(HostEdges, ScannerResultSurvivesACallerThatIgnoresChildSignals) {
    const fake_scanner fprot = scanner(7);
    const exit_status end =
        run_forked(program("cadensav", {"C:\\FPROT", "/D-0"}), -1, [] { ::signal(SIGCHLD, SIG_IGN); });
    EXPECT_EQ(end, exited(7)) << "the scanner ran and ended with 7";
    EXPECT_EQ(fprot.runs(), 1);
}

TEST_F(HostEdges, QuickCheckerWritingToAClosedPipeEndsWithItsErrorlevel) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody will read the answer
    const exit_status end =
        run_forked(program("cadnq", {"C:\\WORK\\NONE.!LG", "/D-1"}), fds[1], [] { ::signal(SIGPIPE, SIG_DFL); });
    ::close(fds[1]);
    EXPECT_EQ(end, exited(1)) << "a failed write is a result, not the end of the process";
}

TEST_F(HostEdges, FileServerAttributeWithItsBinaryRecordStillHidesTheLog) {
    const fake_scanner fprot = scanner(0);
    EXPECT_EQ(run("cadensav", {"C:\\FPROT", "/D-0"}).status, exited(0));
    // As file servers write it: the hex text, a NUL, and a binary record.
    std::string attribute("0x2\0", 4);
    attribute.append(120, '\x01');
    set_dos_attrib(log(), attribute);
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-1"});
    EXPECT_EQ(r.status, exited(0));
    EXPECT_EQ(r.out, scheduler_clean) << "a hidden log counts as absent: the scan is due";
    EXPECT_EQ(fprot.runs(), 2);
}

}  // namespace
}  // namespace e2e
