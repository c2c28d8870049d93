// One run per log, whatever the case its path is written in: a log that does
// not exist yet is one log for every spelling, as DOS names are. Each side
// is a child process of its own with the platform started on a drive of the
// test's folder, since a lock is the process's until it ends.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/dos.hpp"

namespace {

// The pipe's two ends, closed when it goes.
struct pipe_ends {
    int read = -1, write = -1;
    pipe_ends() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~pipe_ends() {
        for (int fd : {read, write})
            if (fd >= 0) ::close(fd);
    }
};

// In a child: the platform started on drive C: at folder, the lock of
// log_path tried without waiting; exit code 0 when taken, 1 when another
// run holds it. With pipes, it says so on ready and holds the lock until
// hold's writing end is closed.
pid_t try_lock_in_a_child(const std::string& folder, const char* log_path, pipe_ends* ready, pipe_ends* hold) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (hold != nullptr) ::close(hold->write);
    ::setenv("DOS_DRIVES", ("C=" + folder).c_str(), 1);
    if (::chdir(folder.c_str()) != 0) ::_exit(3);
    char name[] = "cadensav";
    char* argv[] = {name, nullptr};
    if (!dos::start(1, argv).empty()) ::_exit(4);
    const dos::run_lock lock = dos::take_run_lock(log_path, 0);
    if (lock == dos::run_lock::taken) dos::announce_scanning();
    if (ready != nullptr && ::write(ready->write, "x", 1) != 1) ::_exit(5);
    char c;
    if (hold != nullptr) (void)::read(hold->read, &c, 1);
    ::_exit(lock == dos::run_lock::taken ? 0 : 1);
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(RunLock, ALogNotThereYetIsOneLogInEveryCase) {
    char base[] = "/tmp/run-lock.XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const std::string folder = base;
    std::filesystem::create_directory(folder + "/work");
    pipe_ends ready, hold;
    const pid_t holder = try_lock_in_a_child(folder, "C:\\WORK\\new.lg", &ready, &hold);
    char c;
    ASSERT_EQ(::read(ready.read, &c, 1), 1);
    const pid_t other = try_lock_in_a_child(folder, "C:\\WORK\\NEW.LG", nullptr, nullptr);
    EXPECT_EQ(exit_code_of(other), 1) << "a second run took the lock of the same log";
    ::close(std::exchange(hold.write, -1));
    EXPECT_EQ(exit_code_of(holder), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/work/new.lg")) << "the lock made the log";
    std::filesystem::remove_all(folder);
}

}  // namespace
