// The front end's own engine process bounded: stopped by a user who runs as
// the engine's user (kill -STOP, as any process of clamav's or nobody's
// may), the scan goes on after the engine timeout, the stopped engine's
// group ended and a new engine scanning the files it held; what it writes to
// its standard error reaches the front end's only as bounded lines of
// printable text; zips of hundreds of MiB of zeros take no more than a
// quarter of a small cache folder's free space, nor more memory than the
// engine's bound.
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "front_end_command.hpp"
#include "harness/text_of_tests.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Built here, so that no file of the suite carries it whole.
const std::string marker = std::string("CADENSAV-STALL-") + "MARKER-5e0d";
constexpr int clean_files = 2000;  // a scan that runs long enough to be stopped in

// The user root's engine scans as, as the engine picks it.
const passwd* engine_user() {
    for (const char* name : {"_fprot-engine", "clamav", "nobody"})
        if (const passwd* user = ::getpwnam(name)) return user;
    return nullptr;
}

// Whether a process is gone, or dead and waiting to be reaped.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t state = line.rfind(") ");
    return state != std::string::npos && state + 2 < line.size() && (line[state + 2] == 'Z' || line[state + 2] == 'X');
}

// A field of /proc/PID/status or /proc/PID/limits, as its first number
// (status in KiB, limits in bytes); -1 when the process is gone.
long long proc_number(pid_t pid, const std::string& file, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) {
            const std::size_t digit = line.find_first_of("0123456789", field.size());
            return digit == std::string::npos ? -1 : std::stoll(line.substr(digit));
        }
    return -1;
}

// A scanning engine process (not one that describes the database) whose
// parent runs that program file, and that parent; -1 for none.
struct engine_and_front_end {
    pid_t engine = -1, front_end = -1;
};
engine_and_front_end engine_under(const std::string& front_end_file) {
    // Processes come and go meanwhile: no error of the listing throws.
    std::error_code listing;
    for (auto it = std::filesystem::directory_iterator("/proc", listing);
         !listing && it != std::filesystem::directory_iterator(); it.increment(listing)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error).filename() != "fprot-engine") continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string words((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (words.find("--describe") != std::string::npos) continue;
        FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
        int parent = 0;
        if (stat == nullptr) continue;
        const bool read = std::fscanf(stat, "%*d (%*[^)]) %*c %d", &parent) == 1;
        std::fclose(stat);
        if (read && std::filesystem::read_symlink("/proc/" + std::to_string(parent) + "/exe", error) == front_end_file)
            return {std::stoi(pid), parent};
    }
    return {};
}

// Root's front end and engine, a database for the marker, a cache folder,
// and small clean files, so that the engine runs long enough to be stopped
// or looked at.
class RootsEngine : public suite_test {
protected:
    void SetUp() override {
        if (!running_as_root()) GTEST_SKIP() << "needs root, to run the engine as its user";
        copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
        copy_program("fprot-engine", scratch / "c/fprot", "fprot-engine");
        scratch.write("db/suite.ndb", "Cadensav.Stall.Virus:0:*:" + hex_of(marker) + "\n");
        scratch.make_dir("cache");
        for (int i = 0; i < clean_files; ++i) scratch.write("c/data/clean/" + std::to_string(i), std::to_string(i));
    }
};

class StoppedEngine : public RootsEngine {
protected:
    void SetUp() override {
        RootsEngine::SetUp();
        if (!IsSkipped()) scratch.write("c/data/marked.txt", "x " + marker + " x\n");
    }
};

TEST_F(StoppedEngine, IsEndedAfterTheTimeoutAndANewEngineScansEveryFile) {
    const passwd* user = engine_user();
    ASSERT_NE(user, nullptr);
    command cmd = front_end_command(program("cadensav", {}), scratch, {"C:\\DATA"});
    cmd.env.set("FPROT_THREADS", "1").set("FPROT_MAX_SCANTIME", "1").set("FPROT_ENGINE_TIMEOUT", "2");
    run_result r;
    std::jthread scan([&] { r = run_piped(cmd, {.timeout = 60s}); });
    // Looked for without pause, and the front end held while its engine is
    // stopped, so that the engine cannot have answered every file first.
    engine_and_front_end found;
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // Once it runs as the engine's user: root's engine gives up root first.
    const auto as_its_user = [&] {
        found = engine_under(scratch / "c/fprot/F-PROT");
        return found.engine > 0 && proc_number(found.engine, "status", "Uid:") == user->pw_uid;
    };
    while (!as_its_user() && std::chrono::steady_clock::now() < give_up) {}
    const pid_t engine = found.engine;
    const bool seen = engine > 0;
    if (seen) ::kill(found.front_end, SIGSTOP);
    // Stopped by the engine's user, as any of its processes may.
    const run_result stopped =
        seen ? run_piped({.program = "/usr/bin/setpriv",
                          .args = {"--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                                   "--clear-groups", "/bin/kill", "-STOP", std::to_string(engine)}})
             : run_result{};
    if (seen) ::kill(found.front_end, SIGCONT);
    const auto stopped_at = std::chrono::steady_clock::now();
    // Its group ended: the stopped engine goes at the timeout.
    const bool stopped_engine_ended = seen && eventually([&] { return ended(engine); }, 20s);
    const auto ended_at = std::chrono::steady_clock::now();
    scan.join();
    ASSERT_TRUE(seen) << "no engine seen\n" << r.out << r.err;
    ASSERT_EQ(stopped.status, exited(0)) << stopped.err;
    EXPECT_TRUE(stopped_engine_ended) << "the stopped engine was not ended";
    RecordProperty("seconds_to_the_restart",
                   std::to_string(std::chrono::duration<double>(ended_at - stopped_at).count()));
    EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
    EXPECT_NE(r.out.find("F-PROT: the engine process gave no answer for 2 s; a new engine scans the files it held.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("C:\\data\\marked.txt  Infection: Cadensav.Stall.Virus.UNOFFICIAL\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Scanned 2,001 files: 1 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 "
                         "not scanned whole."),
              std::string::npos)
        << r.out;
}

// A file an engine gets stuck in, end to end: each engine's group is ended
// at the timeout (the child it started goes too), the files behind it are
// scanned by the next, and after two engines in a row it is not scanned
// whole.
class EngineStuckInAFile : public suite_test {};

TEST_F(EngineStuckInAFile, AFileTwoEnginesInARowAreStuckInIsNotScannedWholeAndEachEnginesGroupIsEnded) {
    copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
    write_file(scratch / "c/fprot/fprot-engine", read_file(std::string(SUITE_STAND_IN_DIR) + "/engine_stuck_in_a_file"),
               0755);
    scratch.make_dir("db");
    scratch.make_dir("cache");
    scratch.write("c/data/stuck.txt", "STUCK here\n");
    for (int i = 0; i < 3; ++i) scratch.write("c/data/f" + std::to_string(i) + ".txt", "text\n");
    const std::string record = scratch / "children";
    command cmd = front_end_command(program("cadensav", {}), scratch, {"C:\\DATA", "/LIST"});
    cmd.env.set("FPROT_THREADS", "1").set("FPROT_MAX_SCANTIME", "1").set("FPROT_ENGINE_TIMEOUT", "2");
    cmd.env.set("STAND_IN_RECORD", record);
    run_result r;
    std::jthread scan([&] { r = run_piped(cmd, {.timeout = 60s}); });
    // Each engine started (the one that described the database, the two that
    // got stuck, the one after) leaves a child in its group: by the time the
    // next engine starts, that child is gone with its group (or dead, and
    // not yet reaped by init). The last one's goes with the front end.
    const auto children = [&] {
        std::vector<pid_t> pids;
        const std::string text = exists(record) ? read_file(record) : std::string();
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            pids.push_back(std::stoi(text.substr(at, end - at)));
        return pids;
    };
    for (std::size_t next = 1; next < 4; ++next) {
        if (!eventually([&] { return children().size() > next; }, 30s)) break;
        const pid_t child = children()[next - 1];
        // SIGKILL was sent before the next engine's start; its death may lag a
        // little, but not until the scan's end (2 s on), which ends the
        // session's every process.
        EXPECT_TRUE(eventually([&] { return ended(child); }, 1s)) << "engine child " << child << " outlived its engine";
    }
    scan.join();
    EXPECT_EQ(children().size(), 4u);
    EXPECT_EQ(r.status, exited(0)) << r.out << r.err;
    const std::string stalled =
        "F-PROT: the engine process gave no answer for 2 s; a new engine scans the files it held.\n";
    std::size_t stalls = 0;
    for (std::size_t at = r.out.find(stalled); at != std::string::npos; at = r.out.find(stalled, at + 1)) ++stalls;
    EXPECT_EQ(stalls, 2u) << r.out;
    EXPECT_NE(r.out.find("C:\\data\\stuck.txt  Not scanned whole: over the scan time limit\n"), std::string::npos)
        << r.out;
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(r.out.find("C:\\data\\f" + std::to_string(i) + ".txt  OK\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Scanned 4 files: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 1 not "
                         "scanned whole."),
              std::string::npos)
        << r.out;
}

// Every line the engine wrote, passed on as its own line: printable ASCII,
// bounded, from a pipe (never the front end's own standard error).
class EngineStandardError : public suite_test {};

TEST_F(EngineStandardError, WhatTheEngineWritesToItsStandardErrorIsPassedOnAsBoundedPrintableLines) {
    copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
    write_file(scratch / "c/fprot/fprot-engine", read_file(std::string(SUITE_STAND_IN_DIR) + "/engine_writing_errors"),
               0755);
    scratch.write("db/suite.ndb", "Cadensav.Stall.Virus:0:*:" + hex_of(marker) + "\n");
    scratch.make_dir("cache");
    scratch.write("c/data/a.txt", "text\n");
    const run_result r = run_piped(front_end_command(program("cadensav", {}), scratch, {"C:\\DATA"}), {.timeout = 60s});
    EXPECT_EQ(r.status, exited(2)) << r.out << r.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.err.substr(at, end - at));
    const std::vector<std::string> expected = {
        "fprot-engine: ?[2J?[HF-PROT: forged?OK?",
        "fprot-engine: C1 ?31m and ??31m in UTF-8",
        "fprot-engine: " + std::string(300, 'A') + " [cut]",
    };
    ASSERT_GE(lines.size(), 5u) << r.err;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
    EXPECT_EQ(lines[3].rfind("fprot-engine: standard error: pipe:[", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "fprot-engine: last words");
    for (const char c : r.err) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
}

class SmallCacheFolder : public RootsEngine {
protected:
    void SetUp() override {
        RootsEngine::SetUp();
        if (IsSkipped()) return;
        // The front end's cache folder, with the engine's, on a small tmpfs of
        // a mount namespace of the test process's own.
        const std::string cache = scratch / "cache";
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::mount("tmpfs", cache.c_str(), "tmpfs", 0, "size=64m,mode=0755"), 0) << std::strerror(errno);
        mounted_ = cache;
        // Zips of 200 MiB of zeros each, and one holding the marker.
        const std::string data = scratch.make_dir("c/data");
        const run_result made =
            run_piped({.program = "/usr/bin/python3",
                       .args = {"-c",
                                "import shutil, sys, zipfile\n"
                                "d = sys.argv[1]\n"
                                "with zipfile.ZipFile(d + '/zeros0.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                "    z.writestr('zeros.bin', bytes(200 << 20))\n"
                                "for i in range(1, 4): shutil.copy(d + '/zeros0.zip', d + '/zeros%d.zip' % i)\n"
                                "with zipfile.ZipFile(d + '/marked.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                "    z.writestr('marked.txt', 'x ' + sys.argv[2] + ' x')\n",
                                data, marker}});
        ASSERT_EQ(made.status, exited(0)) << made.err;
    }
    void TearDown() override {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    }

    std::string mounted_;
};

TEST_F(SmallCacheFolder, ZipsOfZerosTakeAQuarterOfItsFreeSpaceAtMostAndAreNotScannedWhole) {
    struct statvfs before {};
    ASSERT_EQ(::statvfs(mounted_.c_str(), &before), 0);
    const long long free_at_start = static_cast<long long>(before.f_bavail) * static_cast<long long>(before.f_frsize);
    const long long used_at_start = static_cast<long long>(before.f_blocks - before.f_bfree) * before.f_frsize;
    command cmd = front_end_command(program("cadensav", {}), scratch, {"C:\\DATA", "/LIST"});
    cmd.env.set("FPROT_THREADS", "2");
    std::atomic<bool> done = false;
    run_result r;
    std::jthread scan([&] {
        r = run_piped(cmd, {.timeout = 60s});
        done = true;
    });
    // Sampled while it runs: the space the engine takes, its peak memory
    // and its bound.
    long long peak_used = 0, peak_hwm_kib = 0, data_limit = -1;
    while (!done) {
        struct statvfs now {};
        if (::statvfs(mounted_.c_str(), &now) == 0)
            peak_used = std::max(
                peak_used, static_cast<long long>(now.f_blocks - now.f_bfree) * static_cast<long long>(now.f_frsize) -
                               used_at_start);
        if (const pid_t engine = engine_under(scratch / "c/fprot/F-PROT").engine; engine > 0) {
            peak_hwm_kib = std::max(peak_hwm_kib, proc_number(engine, "status", "VmHWM:"));
            if (const long long limit = proc_number(engine, "limits", "Max data size"); limit > 0) data_limit = limit;
        }
    }
    scan.join();
    RecordProperty("free_at_start_kib", std::to_string(free_at_start / 1024));
    RecordProperty("peak_temporary_kib", std::to_string(peak_used / 1024));
    RecordProperty("engine_vmhwm_kib", std::to_string(peak_hwm_kib));
    RecordProperty("engine_data_limit_kib", std::to_string(data_limit / 1024));
    EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
    EXPECT_NE(r.out.find("C:\\data\\marked.zip  Infection: Cadensav.Stall.Virus.UNOFFICIAL\n"), std::string::npos)
        << r.out;
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(r.out.find("C:\\data\\zeros" + std::to_string(i) +
                             ".zip  Not scanned whole: over the temporary space limit\n"),
                  std::string::npos)
            << r.out;
    EXPECT_NE(r.out.find("Scanned 2,005 files: 1 infected, 0 suspicious, 0 errors; 0 not readable by this user, 4 not "
                         "scanned whole."),
              std::string::npos)
        << r.out;
    EXPECT_LE(peak_used, free_at_start / 4);
    // Its memory bounded, never below the floor of 256 MiB a thread (and the
    // file size limit each thread may map), and held.
    EXPECT_GE(data_limit, 2 * (256LL << 20)) << "no bound on the engine's memory seen";
    EXPECT_LE(peak_hwm_kib * 1024, data_limit);
}

}  // namespace
}  // namespace e2e
