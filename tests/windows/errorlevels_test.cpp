// The Windows build's own errorlevels under Wine beyond the shared tables
// (ErrorlevelsOnEachHost): a log it cannot make read-write (200: Wine runs as
// root here, so the log is made immutable).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>

#include "wine_fixture.hpp"

namespace e2e {
namespace {

class WindowsErrorlevels : public wine_test {};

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

}  // namespace
}  // namespace e2e
