// The engine's folder: made for the engine's user alone in a run folder of
// the user's cache folder, removed without following what that user may have
// planted in it; the folders of killed runs removed by the next, and only those.
#include "fprot/posix/engine_folder.hpp"

#include <sys/file.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fprot/host.hpp"
#include "fprot/posix/cache_folder.hpp"

namespace {

namespace fs = std::filesystem;
constexpr uid_t nobody = 65534;

// Runs what as the user nobody, in a child; true when it succeeded.
bool as_nobody(const std::function<bool()>& what) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && what() ? 0 : 1);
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
    ::setenv("XDG_CACHE_HOME", scratch.c_str(), 1);
    // Root's files, beside the folder and (as if moved in) inside it.
    fs::create_directory(scratch + "/roots");
    write(scratch + "/roots/keep.txt");

    fprot::host::engine_folder folder;
    const fprot::result<void> folder_made = folder.make(nobody, nobody);
    ASSERT_TRUE(folder_made) << folder_made.why();
    struct stat st;
    ASSERT_EQ(::fstat(folder.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nobody);
    std::string made;
    for (const auto& e : fs::directory_iterator(scratch + "/cadensav")) made = e.path().string() + "/engine";
    ASSERT_TRUE(fs::is_directory(made));

    // What the engine's user may leave there: its own files and folders, a
    // link to root's folder; and a folder of root's.
    // It reaches the folder through the descriptor it is handed, never by its
    // path: the folders above it are root's alone.
    const int fd = folder.fd();
    ASSERT_TRUE(as_nobody([&] {
        const int own = ::mkdirat(fd, "own", 0700) == 0 ? ::openat(fd, "own", O_RDONLY | O_DIRECTORY) : -1;
        return own >= 0 && ::close(::openat(own, "unpacked.tmp", O_WRONLY | O_CREAT, 0600)) == 0 &&
               ::symlinkat((scratch + "/roots").c_str(), fd, "link") == 0 && ::access(made.c_str(), F_OK) != 0;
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
    const fprot::result<void> second_made = second.make(nobody, nobody);
    ASSERT_TRUE(second_made) << second_made.why();
    second.remove();
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(scratch + "/cadensav"))
        left += e.path() != fs::path(made).parent_path();
    EXPECT_EQ(left, 0u);
    ::unsetenv("XDG_CACHE_HOME");
    fs::remove_all(scratch);
}

// A scratch folder as XDG_CACHE_HOME, removed at the end.
class cache_home {
public:
    cache_home() {
        const char* tmpdir = ::getenv("TMPDIR");
        std::string pattern = std::string(tmpdir != nullptr ? tmpdir : "/tmp") + "/fprot-cache.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
        ::chmod(path.c_str(), 0755);
        ::setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }
    ~cache_home() {
        ::unsetenv("XDG_CACHE_HOME");
        fs::remove_all(path);
    }
    std::string path;
};

TEST(EngineFolder, TheNextRunRemovesTheFoldersOfKilledRunsAndOnlyThose) {
    const cache_home home;
    const std::string runs = home.path + "/cadensav";
    ASSERT_TRUE(fs::create_directory(runs));
    ASSERT_EQ(::chmod(runs.c_str(), 0700), 0);
    // Killed runs: one with its lock free, one killed before it made its lock.
    for (const char* dead : {"run.dead/engine/deeper", "run.nolock/engine"}) fs::create_directories(runs + "/" + dead);
    write(runs + "/run.dead/lock");
    write(runs + "/run.dead/engine/deeper/unpacked.tmp");
    // A live run, whose lock is held; what is no run's; a link to a folder outside.
    fs::create_directories(runs + "/run.live/engine");
    write(runs + "/run.live/engine/unpacked.tmp");
    const int live = ::open((runs + "/run.live/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    fs::create_directories(runs + "/memory");
    write(runs + "/memory/kept");
    fs::create_directories(home.path + "/outside");
    write(home.path + "/outside/kept");
    ASSERT_EQ(::symlink((home.path + "/outside").c_str(), (runs + "/run.link").c_str()), 0);

    fprot::host::engine_folder folder;
    std::string why;
    const fprot::result<void> made = folder.make(::geteuid(), ::getegid());
    ASSERT_TRUE(made) << made.why();
    EXPECT_FALSE(fs::exists(runs + "/run.dead"));
    EXPECT_FALSE(fs::exists(runs + "/run.nolock"));
    EXPECT_TRUE(fs::exists(runs + "/run.live/engine/unpacked.tmp")) << "a live run's folder was removed";
    EXPECT_TRUE(fs::exists(runs + "/memory/kept"));
    EXPECT_TRUE(fs::exists(home.path + "/outside/kept")) << "a link was followed";
    EXPECT_TRUE(fs::is_symlink(runs + "/run.link"));
    // The run's own folder stands beside them while it lives, and is then gone.
    std::size_t own = 0;
    for (const auto& e : fs::directory_iterator(runs)) own += e.path().filename().string().size() == 20;
    EXPECT_EQ(own, 1u);
    folder.remove();
    ::close(live);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(runs)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"memory", "run.link", "run.live"}));
}

// The cache folder's folder of the suite, made the user's alone.
std::string runs_folder(const cache_home& home) {
    const std::string runs = home.path + "/cadensav";
    EXPECT_TRUE(fs::create_directory(runs));
    EXPECT_EQ(::chmod(runs.c_str(), 0700), 0);
    return runs;
}

// A killed run's folder (run.dead, its lock free) with an engine folder of
// the given owner, holding a file and a folder of that owner's.
void plant_dead_run(const std::string& runs, uid_t engine_owner) {
    fs::create_directories(runs + "/run.dead/engine/unpacked/deeper");
    write(runs + "/run.dead/lock");
    write(runs + "/run.dead/engine/unpacked/deeper/part.tmp");
    for (const char* made : {"engine", "engine/unpacked", "engine/unpacked/deeper", "engine/unpacked/deeper/part.tmp"})
        ASSERT_EQ(::chown((runs + "/run.dead/" + made).c_str(), engine_owner, engine_owner), 0) << made;
}

TEST(EngineFolder, AKilledRunsFolderGoesWhoeverItsEnginesFolderBelongsTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, for folders of other users";
    const struct {
        const char* name;
        uid_t engine_owner;
    } cases[] = {
        {"killed before the hand-over: the user's own", 0},
        {"the engine's user of this run", nobody},
        {"an engine's user of an earlier install", 65533},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cache_home home;
        const std::string runs = runs_folder(home);
        plant_dead_run(runs, c.engine_owner);
        fprot::host::engine_folder folder;
        const fprot::result<void> made = folder.make(nobody, nobody);
        ASSERT_TRUE(made) << made.why();
        EXPECT_FALSE(fs::exists(runs + "/run.dead"));
        folder.remove();
    }
}

// Runs what in a child of a mount namespace of its own; true when it held.
bool in_own_mounts(const std::function<bool()>& what) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                        what()
                    ? 0
                    : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(EngineFolder, TheRemovalOfKilledRunsCrossesNoMountAndLeavesAnotherUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount and for another user's folder";
    const cache_home home;
    const std::string runs = runs_folder(home);
    plant_dead_run(runs, nobody);
    // Folders outside, bound inside the dead run's engine folder and onto a
    // run folder itself; a folder of another user's named like a run's.
    for (const char* kept : {"outside/in-engine", "outside/as-run", "run.theirs"}) {
        fs::create_directories(home.path + "/" + kept);
        write(home.path + "/" + kept + "/kept");
    }
    fs::create_directories(runs + "/run.dead/engine/bound");
    fs::create_directories(runs + "/run.bound");
    fs::rename(home.path + "/run.theirs", runs + "/run.theirs");
    ASSERT_EQ(::chown((runs + "/run.theirs").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown((runs + "/run.theirs/kept").c_str(), nobody, nobody), 0);
    const bool held = in_own_mounts([&] {
        if (::mount((home.path + "/outside/in-engine").c_str(), (runs + "/run.dead/engine/bound").c_str(), nullptr,
                    MS_BIND, nullptr) != 0 ||
            ::mount((home.path + "/outside/as-run").c_str(), (runs + "/run.bound").c_str(), nullptr, MS_BIND,
                    nullptr) != 0)
            return false;
        fprot::host::engine_folder folder;
        if (!folder.make(nobody, nobody)) return false;
        folder.remove();
        // What the mount stood on stays, with the mount; what is beside it goes.
        return fs::exists(runs + "/run.dead/engine/bound") && !fs::exists(runs + "/run.dead/engine/unpacked");
    });
    EXPECT_TRUE(held);
    EXPECT_TRUE(fs::exists(home.path + "/outside/in-engine/kept")) << "the removal crossed a mount in a run folder";
    EXPECT_TRUE(fs::exists(home.path + "/outside/as-run/kept")) << "the removal crossed a mount onto a run folder";
    EXPECT_FALSE(fs::exists(home.path + "/outside/as-run/lock")) << "a lock was made across a mount";
    EXPECT_TRUE(fs::exists(runs + "/run.theirs/kept")) << "another user's folder was emptied";
}

TEST(EngineFolder, TheEnginesUserRenamingFoldersDuringTheRemovalLeadsItNowhereElse) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to race as the engine's user";
    const cache_home home;
    const std::string runs = runs_folder(home);
    // Root's folder that the engine's user can name but not write, and a place of its own outside.
    fs::create_directories(home.path + "/roots");
    write(home.path + "/roots/keep.txt");
    const std::string place = home.path + "/nobodys";
    fs::create_directories(place);
    ASSERT_EQ(::chown(place.c_str(), nobody, nobody), 0);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        plant_dead_run(runs, nobody);
        const std::string engine = runs + "/run.dead/engine";
        // The engine's user reaches its folder through a descriptor, as the engine does.
        const int engine_fd = ::open(engine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(engine_fd, 0);
        const int place_fd = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int ready[2], done[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(done, O_CLOEXEC | O_NONBLOCK), 0);
        const pid_t racer = ::fork();
        if (racer == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(1);
            ::close(done[1]);
            // Folders of its own swapped with links to root's folder at
            // their names, and moved out and back, until the removal is over.
            char byte = 0;
            for (bool first = true; ::read(done[0], &byte, 1) < 0; first = false) {
                for (int k = 0; k < 16; ++k) {
                    const std::string folder = "unpacked" + std::to_string(k), link = "swap" + std::to_string(k);
                    ::mkdirat(engine_fd, folder.c_str(), 0700);
                    ::symlinkat((home.path + "/roots").c_str(), engine_fd, link.c_str());
                    ::syscall(SYS_renameat2, engine_fd, folder.c_str(), engine_fd, link.c_str(), RENAME_EXCHANGE);
                }
                ::renameat(engine_fd, "unpacked", place_fd, "unpacked");
                ::renameat(place_fd, "unpacked", engine_fd, "unpacked");
                if (first) (void)!::write(ready[1], "r", 1);
            }
            ::_exit(0);
        }
        ASSERT_GT(racer, 0);
        ::close(done[0]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        {
            fprot::host::engine_folder folder;
            ASSERT_TRUE(folder.make(nobody, nobody));
        }
        ::close(done[1]);
        ::close(ready[0]);
        ::close(ready[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(racer, &status, 0), racer);
        ::close(engine_fd);
        ::close(place_fd);
        ASSERT_TRUE(fs::exists(home.path + "/roots/keep.txt")) << "the removal was led out of the run folder";
        // What the race left is the next run's to remove.
        fs::remove_all(place + "/unpacked");
    }
    fprot::host::engine_folder last;
    ASSERT_TRUE(last.make(nobody, nobody));
    EXPECT_FALSE(fs::exists(runs + "/run.dead"));
}

TEST(CacheFolder, IsFoundByTheUsersSettingsOrRootsPlace) {
    const struct {
        const char* name;
        uid_t euid;
        const char* xdg;
        const char* home;
        std::string path;
    } cases[] = {
        {"a user's setting", 1000, "/srv/c", "/home/u", "/srv/c/cadensav"},
        {"a user's home", 1000, nullptr, "/home/u", "/home/u/.cache/cadensav"},
        {"a relative setting passed over", 1000, "c", "/home/u", "/home/u/.cache/cadensav"},
        {"root", 0, nullptr, "/root", "/var/cache/cadensav"},
        {"root's setting", 0, "/srv/c", "/root", "/srv/c/cadensav"},
        {"nowhere", 1000, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fprot::host::cache_folder_path(c.euid, c.xdg, c.home), c.path);
    }
}

TEST(CacheFolder, IsMadeTheUsersAloneAndOneOfAnotherOwnerOrWritableByOthersOrALinkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, for a folder of another owner's";
    const struct {
        const char* name;
        std::function<void(const std::string&)> plant;  // given the folder's path
        std::string refusal;                            // after the path; empty: taken, mode 0700
    } cases[] = {
        {"missing", [](const std::string&) {}, ""},
        {"the user's, open to read", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, ""},
        {"another user's",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             ::chown(p.c_str(), nobody, nobody);
         },
         ": it is another user's"},
        {"writable by others",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0777);
         },
         ": others may write it"},
        {"writable by the group",
         [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0770);
         },
         ": others may write it"},
        {"a link to a folder", [](const std::string& p) { ::symlink("/etc", p.c_str()); }, ": it is no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cache_home home;
        const std::string path = home.path + "/cadensav";
        c.plant(path);
        const fprot::result<fprot::host::folder> folder = fprot::host::cache_folder();
        const std::string why = folder ? std::string() : folder.why();
        if (c.refusal.empty()) {
            ASSERT_TRUE(folder.ok()) << why;
            struct stat st;
            ASSERT_EQ(::fstat(folder->fd.get(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, 0u);
        } else {
            EXPECT_FALSE(folder.ok());
            EXPECT_EQ(why, path + c.refusal);
        }
    }
}

}  // namespace
