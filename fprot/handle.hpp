// An open object of the host's (a descriptor, a folder, a lock) with one
// owner, which closes it when it goes: every one the front end keeps, in a
// variable, a member or a signature, is one of these, so that no way out of a
// function leaves it open and none closes it twice. The close is the host
// implementation's (fprot/host.hpp), so that the fake can count them.
#pragma once

#include <utility>

namespace fprot::host {

// Closes an open object by its number, leaving errno as it was; the
// implementation's, and called by handle alone.
void close_handle(int number) noexcept;

class handle {
public:
    handle() = default;
    // Takes over number (-1: nothing).
    explicit handle(int number) : number_(number) {}
    handle(handle&& other) noexcept : number_(other.release()) {}
    handle& operator=(handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    ~handle() { reset(); }

    // The number, still owned here; -1 when there is none.
    int get() const { return number_; }
    bool valid() const { return number_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the number up to the caller, who closes it from now on.
    int release() { return std::exchange(number_, -1); }

    // Closes what is held, if anything, and takes over number.
    void reset(int number = -1) {
        if (number_ >= 0 && number_ != number) close_handle(number_);
        number_ = number;
    }

private:
    int number_ = -1;
};

}  // namespace fprot::host
