// A stamp killed on the way leaves its new file beside the log; the next
// stamp of that log by that user removes it, and nothing else beside it:
// never another user's file, a link, a folder, another name, or a file
// made since that run began.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "suite_fixture.hpp"

namespace e2e {
namespace {

constexpr uid_t nobody = 65534;
constexpr const char* later_clock = "2026-06-01 10:15:00";

bool is_new_file_name(const std::string& name) {
    const std::string prefix = ".F-PROT.!LG.new-";
    return name.size() == prefix.size() + 16 && name.compare(0, prefix.size(), prefix) == 0;
}

// The names of new files beside the log in folder that owner owns.
std::vector<std::string> new_files_in(const std::string& folder, uid_t owner) {
    std::vector<std::string> found;
    for (const std::string& name : list_dir(folder)) {
        struct stat st {};
        if (is_new_file_name(name) && ::lstat((folder + "/" + name).c_str(), &st) == 0 && st.st_uid == owner)
            found.push_back(name);
    }
    return found;
}

// Waits until the kernel's coarse clock, which file times come from, is past
// the file's last change: a run started now began after it, however fast.
void wait_past_change_of(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    for (struct timespec now{};;) {
        ::syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
        ::sched_yield();
    }
}

class KilledStamp : public suite_test {
protected:
    // A due clean scan whose stamp is killed at the planted call; the file it left.
    std::string kill_stamp_at(const char* faults) {
        const fake_scanner fprot = scanner(0);
        clock = later_clock;
        command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
        cmd.env.set("SUITE_FAULTS", faults);
        const run_result r = run_piped(cmd);
        EXPECT_EQ(r.status, killed_by(SIGKILL)) << r.err;
        const std::vector<std::string> left = new_files_in(scratch / "c/work", ::geteuid());
        EXPECT_EQ(left.size(), 1u) << "the killed stamp left no file beside the log";
        return left.empty() ? std::string() : left.front();
    }

    run_result stamp_again() {
        clock = later_clock;
        return run_piped(program("cadensav", {"C:\\FPROT", "/D-0"}));
    }
};

struct kill_step {
    const char* name;
    const char* faults;  // SUITE_FAULTS: where the stamp is killed
};

void PrintTo(const kill_step& c, std::ostream* out) { *out << c.name; }

class StampKilledAt : public KilledStamp, public ::testing::WithParamInterface<kill_step> {};

TEST_P(StampKilledAt, LeavesAFileTheNextStampOfTheLogRemoves) {
    const std::string before = stamp_at("2026-05-01 10:00:00");
    const std::string left = kill_stamp_at(GetParam().faults);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(read_file(log()), before) << "the killed stamp changed the log";
    wait_past_change_of(scratch / ("c/work/" + left));
    const fake_scanner fprot = scanner(0);
    const run_result r = stamp_again();
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_NE(read_file(log()), before);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
}

const kill_step kill_steps[] = {
    {"BeforeItsBytes", "write:1:kill"},
    {"AfterItsBytesAndMarks", "fsync:1:kill"},
    {"AtTheRename", "rename:1:kill"},
};

INSTANTIATE_TEST_SUITE_P(Steps, StampKilledAt, ::testing::ValuesIn(kill_steps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KilledStamp, OnlyTheUsersOwnFilesOfTheLogsPatternMadeBeforeTheRunGo) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for another user's files";
    stamp_at("2026-05-01 10:00:00");
    set_mode(scratch / "c/work", 01777);
    const std::string left = kill_stamp_at("rename:1:kill");
    ASSERT_FALSE(left.empty());
    const std::string work = scratch / "c/work/";
    const std::string target = scratch.write("c/keep/target", "root's");
    std::vector<std::string> kept = {
        ".F-PROT.!LG.new-0123456789abcdeF",   // not a name the run makes
        ".F-PROT.!LG.new-0123456789abcde",    // one digit short
        ".F-PROT.!LG.new-0123456789abcdef0",  // one digit more
        ".f-prot.!lg.new-0123456789abcdef",   // another spelling
        ".OTHER.!LG.new-0123456789abcdef",    // another log's
        ".F-PROT.!LG.new-1111111111111111",   // nobody's
        ".F-PROT.!LG.new-2222222222222222",   // a link to root's file
        ".F-PROT.!LG.new-3333333333333333",   // a file of two names
        ".F-PROT.!LG.new-4444444444444444",   // a folder
        ".F-PROT.!LG.new-5555555555555555",   // made while the run scans
    };
    for (std::size_t i = 0; i < 6; ++i) scratch.write("c/work/" + kept[i], "kept");
    ASSERT_EQ(::chown((work + kept[5]).c_str(), nobody, nobody), 0);
    ASSERT_EQ(::symlink(target.c_str(), (work + kept[6]).c_str()), 0);
    scratch.write("c/work/" + kept[7], "kept");
    ASSERT_EQ(::link((work + kept[7]).c_str(), (scratch / "c/keep/second").c_str()), 0);
    scratch.make_dir("c/work/" + kept[8]);
    wait_past_change_of(work + left);
    for (const std::string& name : kept)
        if (name != kept.back()) wait_past_change_of(work + name);
    scratch.write("c/fprot/F-PROT", "#!/bin/sh\n: > '" + work + kept.back() + "'\nexit 0\n", 0755);

    const run_result r = stamp_again();
    EXPECT_EQ(r.status, exited(0)) << r.err;
    kept.push_back("F-PROT.!LG");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(list_dir(scratch / "c/work"), kept);
    EXPECT_EQ(read_file(target), "root's");
}

struct lock_folder_case {
    const char* name;
    mode_t mode;  // of the user's lock folder
    bool removed;
};

void PrintTo(const lock_folder_case& c, std::ostream* out) { *out << c.name; }

class UsersLock : public KilledStamp, public ::testing::WithParamInterface<lock_folder_case> {};

// Another user's run removes what its own killed runs left, and only while
// it holds its lock: a lock folder others may write is not used, and the
// run goes on without the lock, which keeps no other run of its out.
TEST_P(UsersLock, DecidesWhetherTheFilesOfItsKilledRunsGo) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
    const lock_folder_case& c = GetParam();
    stamp_at("2026-05-01 10:00:00");
    set_mode(scratch / "c/work", 01777);
    ASSERT_EQ(::chown(log().c_str(), nobody, nobody), 0);
    const std::string left = scratch.write("c/work/.F-PROT.!LG.new-0123456789abcdef", "");
    ASSERT_EQ(::chown(left.c_str(), nobody, nobody), 0);
    const std::string runtime = scratch.make_dir("records/runtime", 0700);
    scratch.make_dir("records/runtime/cadensav", c.mode);
    for (const char* folder : {"records/runtime", "records/runtime/cadensav"})
        ASSERT_EQ(::chown((scratch / folder).c_str(), nobody, nobody), 0);
    wait_past_change_of(left);
    const fake_scanner fprot = scanner(0);
    clock = later_clock;
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    cmd.as_nobody = true;
    cmd.env.set("XDG_RUNTIME_DIR", runtime);
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(r.err.find("run lock") == std::string::npos, c.removed) << r.err;
    struct stat st {};
    EXPECT_EQ(::lstat(left.c_str(), &st) != 0, c.removed);
}

const lock_folder_case lock_folder_cases[] = {
    {"Held", 0700, true},
    {"NotUsedAsOthersMayWriteIt", 0777, false},
};

INSTANTIATE_TEST_SUITE_P(LockFolders, UsersLock, ::testing::ValuesIn(lock_folder_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs first and then what in a loop, in a child as nobody, until the stop file exists.
pid_t as_nobody_until(const std::string& stop, const std::function<void()>& first, const std::function<void()>& what) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(1);
        first();
        while (::access(stop.c_str(), F_OK) != 0) what();
        ::_exit(0);
    }
    return pid;
}

TEST_F(KilledStamp, ASecondUserRacingNamesInASharedFolderNeverHasAFileOfTheirsRemoved) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to race as another user";
    stamp_at("2026-05-01 10:00:00");
    set_mode(scratch / "c/work", 01777);
    const std::string work = scratch / "c/work/";
    const std::string target = scratch.write("c/keep/target", "root's");
    const std::string stop = scratch / "records/stop";
    // nobody puts a file and a link of the pattern there once, and churns a
    // third: made, renamed over each name root's runs leave, and back.
    const std::string theirs = work + ".F-PROT.!LG.new-1111111111111111";
    const std::string link = work + ".F-PROT.!LG.new-2222222222222222";
    const std::string churn = work + ".F-PROT.!LG.new-3333333333333333";
    const pid_t racer = as_nobody_until(
        stop,
        [&] {
            ::close(::open(theirs.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            ::symlink(target.c_str(), link.c_str());
        },
        [&] {
            ::close(::open(churn.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            for (const std::string& name : list_dir(work))
                if (is_new_file_name(name) && work + name != theirs && work + name != link)
                    ::rename(churn.c_str(), (work + name).c_str());
        });
    ASSERT_GT(racer, 0);
    for (int round = 0; round < 8; ++round) {
        const std::string left = kill_stamp_at("rename:1:kill");
        if (left.empty()) break;
        wait_past_change_of(work + left);
        const fake_scanner fprot = scanner(0);
        const run_result again = stamp_again();
        EXPECT_EQ(again.status, exited(0)) << again.err;
        struct stat st {};
        // nobody's churn may have taken the name since.
        EXPECT_FALSE(::lstat((work + left).c_str(), &st) == 0 && st.st_uid == ::geteuid())
            << "round " << round << ": the killed run's file stayed";
    }
    scratch.write("records/stop", "");
    int status = 0;
    ASSERT_EQ(::waitpid(racer, &status, 0), racer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st {};
    EXPECT_EQ(::lstat(theirs.c_str(), &st), 0) << "nobody's file was removed";
    EXPECT_EQ(::lstat((work + ".F-PROT.!LG.new-2222222222222222").c_str(), &st), 0) << "nobody's link was removed";
    EXPECT_EQ(read_file(target), "root's");
    EXPECT_EQ(new_files_in(scratch / "c/work", ::geteuid()), std::vector<std::string>{}) << "root's stayed";
}

}  // namespace
}  // namespace e2e
