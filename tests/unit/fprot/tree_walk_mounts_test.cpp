// A mount made while the walk is under way, after it read the mount table:
// nobody mounts a FUSE file system whose daemon answers nothing (fusermount3,
// as any user may) on a folder of theirs that the walk has yet to reach: in
// the folder as the walk found it, in that folder renamed first, or in that
// folder moved to where a later mount hides its path (so that no path of the
// table names the mount point, and only the mount's id tells what it is).
// The walk passes the mount over without one request to the daemon, and
// goes on. It runs in a child in a mount namespace of its own, which the
// mounts go with.
#include "fprot/host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct mount_case {
    const char* name;
    const char* moved_to;  // where the folder that holds the mount point goes first, if anywhere
    bool hidden;           // then a tmpfs mounted over the folder it went to
};

void PrintTo(const mount_case& c, std::ostream* out) { *out << c.name; }

bool mounted_on(const std::string& path) {
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);)
        if (line.find(" " + path + " ") != std::string::npos) return true;
    return false;
}

// Nobody's FUSE file system on mount_point, held until the process returned
// is killed; -1 when it could not be mounted within ten seconds.
pid_t mount_users_fuse(const std::string& work, const std::string& mount_point, const std::string& log) {
    const std::string script = SUITE_USER_FUSE;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", script.c_str(), work.c_str(), mount_point.c_str(), log.c_str(), "sleep", "",
                "/bin/sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 1000 && pid > 0; ++i) {
        if (mounted_on(mount_point)) return pid;
        ::usleep(10000);
    }
    return -1;
}

class TreeWalkMountMadeDuringTheWalk : public ::testing::TestWithParam<mount_case> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
        char base[] = "/tmp/fprot-walk-mounts.XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        scratch = base;
        std::filesystem::permissions(scratch, std::filesystem::perms(0755));
        std::filesystem::create_directories(scratch + "/top/sub/mnt");
        std::filesystem::create_directories(scratch + "/work");
        std::filesystem::create_directories(scratch + "/hidden");
        ASSERT_EQ(::chown((scratch + "/top/sub/mnt").c_str(), 65534, 65534), 0);
        for (const char* file : {"/top/sub/a.txt", "/top/sub/zz.txt"}) std::ofstream(scratch + file) << "clean\n";
    }
    void TearDown() override {
        if (!scratch.empty()) std::filesystem::remove_all(scratch);
    }

    // The walk, in a child of a mount namespace of its own: what it met, a
    // line each, and "ended" when it ended.
    std::string walk_in_a_child() {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
        const pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(1);
            ::_exit(walk_and_tell(out[1]));
        }
        ::close(out[1]);
        std::string told;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        pollfd readable{out[0], POLLIN, 0};
        char block[4096];
        while (std::chrono::steady_clock::now() < end && ::poll(&readable, 1, 100) >= 0) {
            if ((readable.revents & (POLLIN | POLLHUP)) == 0) continue;
            const ssize_t n = ::read(out[0], block, sizeof block);
            if (n <= 0) break;
            told.append(block, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        ::kill(-child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return told;
    }

    int walk_and_tell(int out) {
        const std::string top = scratch + "/top";
        std::string told;
        pid_t holder = -1;
        const fprot::host::walk_calls calls{
            .file =
                [&](const fprot::host::walked_file& f) {
                    told += "file " + f.name + "\n";
                    if (f.name != "a.txt") return;
                    const std::string folder = scratch + "/" + GetParam().moved_to;
                    std::filesystem::rename(top + "/sub", folder);
                    holder = mount_users_fuse(scratch + "/work", folder + "/mnt", scratch + "/fuse.log");
                    told += holder > 0 ? "mounted\n" : "not mounted\n";
                    if (GetParam().hidden && ::mount("tmpfs", (scratch + "/hidden").c_str(), "tmpfs", 0, nullptr) != 0)
                        told += "not hidden\n";
                },
            .problem = [&](const fprot::host::walk_problem& p) { told += "problem " + p.path + "\n"; },
            .stop = [] { return false; },
            .passed_over =
                [&](const fprot::host::passed_mount& m) { told += "passed " + m.path + ": " + m.why + "\n"; },
        };
        const fprot::host::file_systems_ptr systems = fprot::host::open_file_systems({});
        fprot::host::walk(top, calls, *systems);
        told += "ended\n";
        if (::write(out, told.data(), told.size()) != static_cast<ssize_t>(told.size())) return 1;
        if (holder > 0) ::kill(holder, SIGKILL);
        return 0;
    }

    std::string scratch;
};

TEST_P(TreeWalkMountMadeDuringTheWalk, IsPassedOverWithoutARequestToItsDaemon) {
    const std::string folder = scratch + "/" + GetParam().moved_to;
    EXPECT_EQ(walk_in_a_child(),
              "file a.txt\nmounted\npassed " + folder + "/mnt: a FUSE file system (fuse.userfs)\nfile zz.txt\nended\n");
    std::ifstream log(scratch + "/fuse.log");
    std::stringstream requests;
    requests << log.rdbuf();
    EXPECT_EQ(requests.str(), "") << "requests the walk made of nobody's daemon";
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeWalkMountMadeDuringTheWalk,
                         ::testing::Values(mount_case{"InAFolderAsTheWalkFoundIt", "top/sub", false},
                                           mount_case{"InAFolderRenamedSinceTheWalkEnteredIt", "top/moved", false},
                                           mount_case{"InAFolderWhosePathALaterMountHides", "hidden/sub", true}),
                         [](const ::testing::TestParamInfo<mount_case>& info) { return std::string(info.param.name); });

}  // namespace
