// A descriptor with one owner, which closes it when it goes: a descriptor kept
// in a variable, a member or a cache is one of these, so that no path out of
// a function, early return or failure, leaves it open, and none closes it twice.
// Needs nothing but the host's close. The POSIX platform's own: the front
// end's host holds its open objects in fprot/handle.hpp's handle.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <utility>

namespace dos::host {

class owned_fd {
public:
    owned_fd() = default;
    // Takes over fd (-1: nothing).
    explicit owned_fd(int fd) : fd_(fd) {}
    owned_fd(owned_fd&& other) noexcept : fd_(other.release()) {}
    owned_fd& operator=(owned_fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() { reset(); }

    // The descriptor, still owned here; -1 when there is none.
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the descriptor up to the caller, who closes it from now on.
    int release() { return std::exchange(fd_, -1); }

    // Closes the descriptor held, if any, and takes over fd. errno stays as
    // it was, so that a failure's reason survives the clean-up after it.
    void reset(int fd = -1) {
        if (fd_ >= 0 && fd_ != fd) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

    // Closes the descriptor now, for a caller that must know how that went
    // (a write the host reports only at the close): false when it failed.
    bool close() {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

}  // namespace dos::host
