// The Windows build's errorlevels under Wine: the scanner's result handed
// on, the scheduler's own errorlevels for a log it cannot make read-write
// (200: Wine runs as root here, so the log is made immutable), a log it cannot
// write (201, the host's full device), a
// scanner that is not one (202), a bad interval (203), no scanner (204) and a
// modified program file (205), and the checkout program beside the scheduler
// taking the scanner's place.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>

#include "wine_fixture.hpp"

namespace e2e {
namespace {

class WindowsErrorlevels : public wine_test {};

TEST_F(WindowsErrorlevels, TheScannersResultIsTheErrorlevel) {
    // Not 3 and 4: their panels lock the keyboard for good.
    for (const int result : {0, 1, 2, 5, 6, 7, 8, 9, 100, 255}) {
        SCOPED_TRACE(result);
        remove_tree(log());
        const run_result r = scheduler_answered("/D-0", result);
        EXPECT_EQ(r.status, exited(result)) << r.err;
        EXPECT_EQ(exists(log()), result == 0) << "only a clean scan stamps the log";
    }
}

TEST_F(WindowsErrorlevels, TheSchedulersOwnErrorsEndWithTheirErrorlevels) {
    struct own_error {
        std::string name;
        std::vector<std::string> words;
        int errorlevel;
        std::string says;
    };
    scratch.write("c/fprot/OTHER.EXE", read_file(windows_program_path("DRYRUNNR.EXE")), 0755);
    scratch.make_dir("c/empty");
    const std::string fprot = dos_path(scratch / "c/fprot");
    const std::vector<own_error> cases = {
        {"a log on a full device", {fprot, "Z:\\dev\\full", "/D-0"}, 201, "Cannot open the Log File Z:\\DEV\\FULL"},
        {"a scanner by another name", {fprot + "\\OTHER.EXE", "/D-0"}, 202, "OTHER.EXE"},
        {"a bad interval", {fprot, "/D-X"}, 203, "The CADENSAV program has aborted!"},
        {"no scanner in its folder", {dos_path(scratch / "c/empty"), "/D-0"}, 204, "F-PROT"},
    };
    for (const own_error& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r =
            run_piped(windows("CADENSAV.EXE", c.words), {.input = std::string("0\n"), .timeout = wine_timeout});
        EXPECT_EQ(r.status, exited(c.errorlevel)) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
}

// Sets or clears a file's immutable flag, which holds even for root; false
// where the file system or the user cannot.
bool set_immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST_F(WindowsErrorlevels, AReadOnlyLogThatCannotBeMadeReadWriteEndsWith200) {
    ASSERT_EQ(scheduler_answered("/D-0", 0).status, exited(0));
    const std::string stamped = read_file(log());
    set_mode(log(), 0444);
    if (!set_immutable(log(), true)) GTEST_SKIP() << "no immutable flag here (root on ext4 and the like)";
    clock = "2026-06-05 10:15:00";
    const run_result r = scheduler_answered("/D-1", 0);
    set_immutable(log(), false);
    EXPECT_EQ(r.status, exited(200)) << r.err;
    std::string shown = dos_path(log());  // the message shows the path in capitals
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(r.err.find("Could not make " + shown + " a read and write file"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Command line received"), std::string::npos) << "the scanner ran";
    EXPECT_EQ(read_file(log()), stamped);
}

TEST_F(WindowsErrorlevels, AModifiedProgramFileEndsWith205) {
    std::string bytes = read_file(scratch / "c/tools/CADENSAV.EXE");
    bytes[bytes.size() / 2] ^= 0x01;
    scratch.write("c/tools/CADENSAV.EXE", bytes, 0755);
    const run_result r = scheduler_answered("/D-0", 0);
    EXPECT_EQ(r.status, exited(205)) << r.err;
    EXPECT_FALSE(exists(log()));
}

TEST_F(WindowsErrorlevels, TheCheckoutProgramBesideTakesTheScannersPlace) {
    remove_tree(scratch / "c/fprot/F-PROT.EXE");
    const run_result without = scheduler_answered("/D-0", 0);
    EXPECT_EQ(without.status, exited(204)) << "no scanner, no checkout program: " << without.err;
    copy_windows_program("DRYRUNNR.EXE", "c/tools/DRYRUNNR.EXE");
    const run_result with = scheduler_answered("/D-0", 0);
    EXPECT_EQ(with.status, exited(0)) << with.err;
    EXPECT_NE(with.err.find("DRYRUNNR  checkout program"), std::string::npos) << with.err;
    EXPECT_EQ(read_file(scratch / "c/work/DRYRUNNR.!LG").size(), 20u) << "the checkout program's own log";
    EXPECT_FALSE(exists(log()));
}

}  // namespace
}  // namespace e2e
