// The engine's temporary folder: made for the engine's user alone, and
// removed without following what that user may have planted in it.
#include "fprot/host/engine_folder.hpp"

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
constexpr uid_t nobody = 65534;

// Runs what as the user nobody, in a child; true when it succeeded.
bool as_nobody(const std::function<bool()>& what) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && what() ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void write(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

TEST(EngineFolder, IsTheEngineUsersAloneAndItsRemovalFollowsNothingPlantedInIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make the folder for another user";
    char base[] = "/tmp/fprot-folder.XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const std::string scratch = base;
    ASSERT_EQ(::chmod(base, 0755), 0);
    ::setenv("TMPDIR", scratch.c_str(), 1);
    // Root's files, beside the folder and (as if moved in) inside it.
    fs::create_directory(scratch + "/roots");
    write(scratch + "/roots/keep.txt");

    fprot::host::engine_folder folder;
    std::string why;
    ASSERT_TRUE(folder.make(nobody, nobody, why)) << why;
    struct stat st;
    ASSERT_EQ(::fstat(folder.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nobody);
    std::string made;
    for (const auto& e : fs::directory_iterator(scratch))
        if (e.path().filename() != "roots") made = e.path();
    ASSERT_FALSE(made.empty());

    // What the engine's user may leave there: its own files and folders, a
    // link to root's folder; and a folder of root's.
    ASSERT_TRUE(as_nobody([&] {
        return ::mkdir((made + "/own").c_str(), 0700) == 0 &&
               ::close(::open((made + "/own/unpacked.tmp").c_str(), O_WRONLY | O_CREAT, 0600)) == 0 &&
               ::symlink((scratch + "/roots").c_str(), (made + "/link").c_str()) == 0;
    }));
    fs::create_directory(made + "/theirs");
    write(made + "/theirs/keep.txt");

    folder.remove();
    EXPECT_TRUE(fs::exists(scratch + "/roots/keep.txt")) << "removed through a link";
    EXPECT_TRUE(fs::exists(made + "/theirs/keep.txt")) << "a folder of another owner's was emptied";
    EXPECT_FALSE(fs::exists(made + "/own"));
    EXPECT_FALSE(fs::is_symlink(made + "/link"));
    // With nothing of another owner's in it, it goes.
    fs::remove_all(made + "/theirs");
    fprot::host::engine_folder second;
    ASSERT_TRUE(second.make(nobody, nobody, why)) << why;
    second.remove();
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(scratch)) left += e.path() != made && e.path().filename() != "roots";
    EXPECT_EQ(left, 0u);
    ::unsetenv("TMPDIR");
    fs::remove_all(scratch);
}

}  // namespace
