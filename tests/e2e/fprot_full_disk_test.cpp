// The front end on a nearly full disk: a small ext4 of the test's own, on a
// loop device, as the cache folder's file system (where the front end's
// engine unpacks what it scans) and as the daemon's temporary folder, filled
// to a few KiB or a few inodes free. libclamav then cannot make the folder it
// scans a file in, and answers clean: no file with the marker is ever listed
// OK, no scan ends 0, and with room again every one is found (none was
// remembered as clean meanwhile).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "clamd_process.hpp"
#include "front_end_command.hpp"
#include "harness/text_of_tests.hpp"
#include "process_view.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Built here, so that no file of the suite carries it whole.
const std::string marker = std::string("CADENSAV-FULL-DISK-") + "MARKER-93b1";
constexpr int marked_files = 6;  // marked0.txt to marked5.txt, and marked.gz beside them

// A small ext4 on a loop device, mounted in a mount namespace of the test
// process's own: unmounted when the object goes, and with the namespace when
// the process dies before; mount's loop device goes with its last mount.
class small_file_system {
public:
    // "" once mounted at folder, else why not.
    std::string mount(const scratch_dir& scratch, const std::string& folder) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no mount namespace of the test's own: ") + std::strerror(errno);
        const std::string image = scratch / "small.img";
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, 16 << 20) == 0;
        if (fd >= 0) ::close(fd);
        if (!sized) return "no image file: " + std::string(std::strerror(errno));
        // Root writes into reserved blocks: none are kept.
        const run_result made =
            run_piped({.program = "/sbin/mkfs.ext4", .args = {"-q", "-m", "0", "-b", "4096", "-N", "256", image}});
        if (made.status != exited(0)) return "mkfs.ext4 failed: " + made.err;
        const run_result mounted = run_piped({.program = "/bin/mount", .args = {"-o", "loop", image, folder}});
        if (mounted.status != exited(0)) return "no loop device could be had: " + mounted.err;
        folder_ = folder;
        return {};
    }
    ~small_file_system() {
        if (!folder_.empty() && ::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    }

    // Fills it until exactly kib KiB are free for the engine's user (none
    // is kept for root), and when inodes >= 0, exactly that many inodes.
    void fill_to(long kib, long inodes = -1) const {
        empty();
        const int filler = ::open((folder_ + "/filler").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(filler, 0) << std::strerror(errno);
        if (inodes >= 0) {
            make_dirs(folder_ + "/inodes");
            for (long i = 0; free_of().f_favail > static_cast<fsblkcnt_t>(inodes); ++i)
                write_file(folder_ + "/inodes/" + std::to_string(i), "");
            EXPECT_EQ(free_of().f_favail, static_cast<fsblkcnt_t>(inodes));
        }
        // Allocation takes blocks of its own for the extents: a few rounds,
        // each asking less when the whole does not fit.
        const long long wanted = kib * 1024LL;
        for (int round = 0; round < 32 && free_bytes() != wanted; ++round) {
            const long long size = ::lseek(filler, 0, SEEK_END), free = free_bytes();
            long long more = free - wanted;
            int done = more < 0 ? ::ftruncate(filler, size + more) : ::fallocate(filler, 0, size, more);
            while (done != 0 && errno == ENOSPC && more > 4096) done = ::fallocate(filler, 0, size, more /= 2);
            if (done != 0) break;
        }
        ::close(filler);
        EXPECT_EQ(free_bytes(), wanted);
    }
    void empty() const {
        ::unlink((folder_ + "/filler").c_str());
        remove_tree(folder_ + "/inodes");
    }

private:
    struct statvfs free_of() const {
        struct statvfs fs {};
        EXPECT_EQ(::statvfs(folder_.c_str(), &fs), 0) << std::strerror(errno);
        return fs;
    }
    long long free_bytes() const {
        const struct statvfs fs = free_of();
        return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
    }

    std::string folder_;
};

// What one scan's lines say of the marked files and of its errors.
void expect_no_marked_file_passed(const run_result& r) {
    EXPECT_TRUE(r.status == exited(1) || r.status == exited(3)) << r.status << "\n" << r.out << r.err;
    const bool engine_started = r.out.find("F-PROT: ClamAV's engine could not start: ") == std::string::npos;
    long not_scanned = engine_started ? 0 : 1;
    for (int i = 0; i <= marked_files; ++i) {
        const std::string name = "C:\\data\\marked" + (i < marked_files ? std::to_string(i) + ".txt  " : ".gz  ");
        const bool listed = r.out.find(name + "Infection: Cadensav.FullDisk.Virus.UNOFFICIAL\n") != std::string::npos ||
                            r.out.find(name + "Not scanned: ") != std::string::npos;
        EXPECT_TRUE(listed || !engine_started) << name << "\n" << r.out;
        EXPECT_EQ(r.out.find(name + "OK"), std::string::npos) << r.out;
    }
    for (std::size_t at = 0; (at = r.out.find("  Not scanned: ", at)) != std::string::npos; ++at) ++not_scanned;
    // Each one counted as an error.
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(r.out, summary, std::regex("infected, 0 suspicious, ([0-9]+) errors?;"))) << r.out;
    EXPECT_EQ(std::stol(summary[1]), not_scanned) << r.out;
}

class NearlyFullDisk : public suite_test {
protected:
    void SetUp() override {
        if (!running_as_root()) GTEST_SKIP() << "needs root, to mount a file system";
        copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
        copy_program("fprot-engine", scratch / "c/fprot", "fprot-engine");
        scratch.write("db/suite.ndb", "Cadensav.FullDisk.Virus:0:*:" + hex_of(marker) + "\n");
        for (int i = 0; i < marked_files; ++i) {
            scratch.write("c/data/marked" + std::to_string(i) + ".txt", "x " + marker + " x\n");
            scratch.write("c/data/clean" + std::to_string(i) + ".txt", "clean " + std::to_string(i) + "\n");
        }
        // Unpacked into the temporary folder to be scanned.
        const run_result packed = run_piped({.program = "/bin/sh",
                                             .args = {"-c", "gzip -n -c " + (scratch / "c/data/marked0.txt") + " > " +
                                                                (scratch / "c/data/marked.gz")}});
        ASSERT_EQ(packed.status, exited(0)) << packed.err;
        const std::string why = disk.mount(scratch, scratch.make_dir("small"));
        ASSERT_EQ(why, "") << "the test needs a loop device and ext4";
        // The cache folder and its memory, made while there is room.
        const run_result first = run_piped(scan_command(), {.timeout = 60s});
        ASSERT_EQ(first.status, exited(3)) << first.out << first.err;
    }

    // A scan of C:\DATA that lists every file, with the cache folder on the
    // small file system and a memory of clean files that files settle into
    // at once, on the host's own clock; four files scanned at a time.
    command scan_command() {
        command cmd = front_end_command(program("cadensav", {}), scratch, {"C:\\DATA", "/LIST"});
        cmd.env.set("XDG_CACHE_HOME", scratch / "small").set("FPROT_RECHECK_DAYS", "7").set("FPROT_THREADS", "4");
        cmd.env.set("FPROT_SETTLE_SECONDS", "0").unset("LD_PRELOAD").unset("FAKETIME");
        return cmd;
    }

    // With room again: every marked file found, the packed one too.
    void expect_every_marked_file_found() {
        disk.empty();
        const run_result r = run_piped(scan_command(), {.timeout = 60s});
        EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
        EXPECT_NE(r.out.find(": " + std::to_string(marked_files + 1) + " infected, 0 suspicious, 0 errors;"),
                  std::string::npos)
            << r.out;
    }

    small_file_system disk;
};

struct room {
    const char* name;
    long kib;
    long inodes;  // -1: as many as the file system has
};

// The sizes measured to defeat the scan folder, and inodes for the folders
// the front end makes itself and none more: there the memory of clean files
// can still be written (its journal has its block), so a file wrongly
// remembered as clean would be passed over once there is room again.
const room rooms[] = {
    {"4 KiB", 4, -1},   {"8 KiB", 8, -1},   {"12 KiB", 12, -1}, {"16 KiB", 16, -1},
    {"20 KiB", 20, -1}, {"28 KiB", 28, -1}, {"40 KiB", 40, -1}, {"3 inodes", 4096, 3},
};

TEST_F(NearlyFullDisk, NoMarkedFileIsEverOkAndWithRoomAgainEveryOneIsFound) {
    for (const room& r : rooms) {
        SCOPED_TRACE(r.name);
        disk.fill_to(r.kib, r.inodes);
        expect_no_marked_file_passed(run_piped(scan_command(), {.timeout = 60s}));
    }
    expect_every_marked_file_found();
}

TEST_F(NearlyFullDisk, ADaemonShortOfRoomIsNotUsedOrIsLeftAndNoMarkedFileIsOk) {
    if (::access(clamd_program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "ClamAV's daemon is not installed (" << clamd_program << ")";
    const std::string temporary = scratch.make_dir("small/clamd-tmp");
    const clamd_process daemon(scratch, scratch / "db", temporary);
    ASSERT_TRUE(daemon.started()) << "the daemon did not come up";
    const auto through_daemon = [&] {
        command cmd = scan_command();
        cmd.env.unset("FPROT_DATABASE").set("FPROT_CLAMD_CONF", daemon.configuration());
        return cmd;
    };
    for (const room& r : {rooms[0], rooms[6], rooms[7]}) {
        SCOPED_TRACE(r.name);
        disk.fill_to(r.kib, r.inodes);
        const run_result scan = run_piped(through_daemon(), {.timeout = 60s});
        const std::string lacking =
            r.inodes < 0 ? std::to_string(r.kib) + " KiB" : std::to_string(r.inodes) + " inodes";
        const std::string first = "F-PROT: scanning with ClamAV's engine, not its daemon: its temporary folder " +
                                  temporary + " has only " + lacking + " free; database ";
        EXPECT_EQ(scan.out.substr(0, first.size()), first) << scan.out;
        expect_no_marked_file_passed(scan);
    }

    // The room runs out once the daemon was chosen: held at its first line
    // (its output stopped from the start, so that its first write waits),
    // the front end finds the disk full when it goes on, and the files the
    // daemon held, which its own engine has no room for, are listed as not
    // scanned.
    disk.empty();
    for (int i = 0; i < 400; ++i) scratch.write("c/data/more/m" + std::to_string(i) + ".txt", "x " + marker + " x\n");
    command cmd = through_daemon();
    cmd.args.push_back("/REPORT=C:\\SCAN.RPT");
    cmd.output_held = true;
    terminal t(cmd);
    ASSERT_TRUE(t.wait_until([&] { return blocked_in(t.pid()) == SYS_write; }, 20s)) << "it never wrote its first line";
    disk.fill_to(0);
    t.send("\x11");
    const run_result left{t.wait_for_exit(60s), read_file(scratch / "c/SCAN.RPT"), ""};
    EXPECT_EQ(left.out.rfind("F-PROT: scanning with ClamAV's daemon,", 0), 0u) << left.out;
    EXPECT_NE(left.out.find("F-PROT: the daemon's temporary folder " + temporary + " has only "), std::string::npos)
        << left.out;
    EXPECT_FALSE(std::regex_search(left.out, std::regex(R"(\\more\\m[0-9]+\.txt  OK)"))) << left.out;
    EXPECT_TRUE(std::regex_search(left.out, std::regex(R"(\\more\\m[0-9]+\.txt  Not scanned: )"))) << left.out;
    expect_no_marked_file_passed(left);
    remove_tree(scratch / "c/data/more");
    expect_every_marked_file_found();
}

}  // namespace
}  // namespace e2e
