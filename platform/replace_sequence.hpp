// Writing a file anew, in the same order on every host: a new file beside the
// old one that takes its owner, mode and attributes and then its place, or,
// where that way is closed, the new bytes over the old ones with the old bytes
// put back should the write fail. Each host supplies the steps (host_steps);
// replace() takes them in order. Where a host's way genuinely differs, its
// steps say so: which of them it needs, what a failure of each means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace dos::replacing {

// What the path names, as the host sees it.
enum class target {
    refused,      // a folder, a file with the read-only attribute: never written
    device,       // written to as it is, no content to keep
    existing,     // a file with content to keep
    absent,       // nothing yet, in a folder that exists
    unreachable,  // no folder to make it in, or the way there refused
};

// How a step of the way beside went.
enum class step {
    done,
    failed,  // the new bytes could not be written (the old file stands as it was) or kept: the write fails
    cannot,  // this way is closed: the bytes go in place instead
};

class host_steps {
public:
    virtual target look() = 0;
    virtual bool write_to_device(const void* data, std::size_t size) = 0;

    // The way beside. make_beside false: the way is closed. The marks are
    // those the host carries over before the new file takes the old one's
    // place (false: the way is closed); placed are those it can set only
    // after, and whatever fails there the new content stands.
    virtual bool make_beside() = 0;
    virtual bool write_beside(const void* data, std::size_t size) = 0;
    virtual bool keep_marks_beside() = 0;
    virtual bool sync_beside() = 0;
    virtual step place_beside() = 0;
    virtual void keep_marks_placed() = 0;
    // The folder's new entry on the disk, after the rename, so that a power
    // loss cannot bring the old file back; false when the host failed to
    // (the new content stands, and the write fails). A host with no such
    // call has nothing to do.
    virtual bool sync_folder() = 0;
    // Removes the file beside, if it still stands beside: after any outcome.
    virtual void discard_beside() = 0;

    // The way in place. Opening it makes a file that is absent only on a
    // host that says so there; elsewhere a new file is made beside or not
    // at all.
    virtual bool open_in_place() = 0;
    // The old bytes the restore puts back; nothing when the host cannot hold
    // them, and then nothing is written. What the host holds may be less
    // than the whole file where it keeps only so much.
    virtual std::optional<std::string> read_old() = 0;
    virtual bool write_from_start(const void* data, std::size_t size) = 0;
    // The file cut to length, where it is longer.
    virtual bool cut(std::uint64_t length) = 0;
    virtual bool sync_in_place() = 0;
    virtual void close_in_place() = 0;

protected:
    ~host_steps() = default;
};

// The steps of a file written beside or not at all (one a program keeps in
// a folder of its own): no device is written to, and the way in place is
// closed.
class beside_only_steps : public host_steps {
public:
    bool write_to_device(const void*, std::size_t) override { return false; }
    bool open_in_place() override { return false; }
    std::optional<std::string> read_old() override { return std::nullopt; }
    bool write_from_start(const void*, std::size_t) override { return false; }
    bool cut(std::uint64_t) override { return false; }
    bool sync_in_place() override { return false; }
    void close_in_place() override {}

protected:
    ~beside_only_steps() = default;
};

// Writes the file anew through the host's steps; false when the old content
// stands (or, where the host cannot put it all back, what it could keep), or
// when the new content stands but its folder could not be put on the disk.
bool replace(host_steps& host, const void* data, std::size_t size);

}  // namespace dos::replacing
