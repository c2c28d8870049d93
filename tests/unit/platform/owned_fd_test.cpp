/*
 * Checks who closes a file descriptor, and when, as its owner is destroyed, moved, released, reset
 * or closed, using real descriptors on /dev/null. Each test notes the bare number first, because
 * an emptied owner answers -1, and then asks the system whether that number is still open.
 */
#include "platform/posix/owned_fd.hpp"

#include <errno.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

using dos::host::owned_fd;

// The system hands out freed numbers again, so this answer tells about the old descriptor only if
// nothing was opened since it was closed.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(OwnedFd, ClosesItsDescriptorWhenItGoes) {
    int fd = -1;
    {
        const owned_fd owned(open_null());
        fd = owned.get();
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(is_open(fd));
    }
    EXPECT_FALSE(is_open(fd));
}

TEST(OwnedFd, MovingHandsTheDescriptorOverAndClosesWhatTheTargetHeld) {
    owned_fd first(open_null());
    owned_fd second(open_null());
    const int moved = first.get(), replaced = second.get();

    owned_fd third(std::move(first));
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(third.get(), moved);
    EXPECT_TRUE(is_open(moved));

    second = std::move(third);
    EXPECT_EQ(second.get(), moved);
    EXPECT_TRUE(is_open(moved));
    EXPECT_FALSE(is_open(replaced));
}

TEST(OwnedFd, ReleaseGivesTheDescriptorUpAndResetTakesAnother) {
    owned_fd owned(open_null());
    const int released = owned.release();
    EXPECT_EQ(owned.get(), -1);
    // The owner is empty by now, so destroying what was moved out of it must not touch the
    // released descriptor.
    EXPECT_FALSE(owned);
    { const owned_fd gone(std::move(owned)); }
    EXPECT_TRUE(is_open(released)) << "a released descriptor is the caller's";

    owned.reset(released);
    // The new descriptor is opened before reset closes the old one, so it cannot get the same
    // number and make the next check fail.
    owned.reset(open_null());
    EXPECT_FALSE(is_open(released));
    EXPECT_TRUE(owned);
}

// Even a close that fails (here: of a descriptor closed behind its back)
// leaves errno to the failure the clean-up follows.
TEST(OwnedFd, TheCleanUpKeepsTheFailuresReason) {
    owned_fd owned(open_null());
    ASSERT_EQ(::close(owned.get()), 0);
    // Set after the close above, so that only the failing close inside reset could change it.
    errno = ENOENT;
    owned.reset();
    EXPECT_EQ(errno, ENOENT);
}

TEST(OwnedFd, ClosingNowReportsWhatTheHostSaid) {
    owned_fd good(open_null());
    const int fd = good.get();
    EXPECT_TRUE(good.close());
    EXPECT_FALSE(is_open(fd));
    EXPECT_EQ(good.get(), -1);
    EXPECT_TRUE(good.close()) << "nothing held: nothing failed";

    // Closed behind its back, the close the owner makes fails, and says so.
    owned_fd stale(open_null());
    ASSERT_EQ(::close(stale.get()), 0);
    EXPECT_FALSE(stale.close());
}

}  // namespace
