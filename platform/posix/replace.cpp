// Writing a file anew so that no reader ever sees it half written.
//
// The new content goes into a hidden file beside the old one, made under a
// random name that nothing else holds, which takes the old file's owner, mode,
// extended attributes (its ACL among them) and inode flags and is then renamed
// over it: a reader opens either the old file or the new one, whole, and a
// write that fails (no room, the file size limit) leaves the old file
// untouched. Where that cannot be done - a folder the user may not write in,
// a file of another owner that only root could give away, a file with several
// links, a mark of the old file the new one cannot take - the bytes are
// written over the old ones in place, and should any step of that fail, the
// old bytes and the old length are put back. A character device is simply
// written to when it is the null device or was named with no link on the way.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/dos.hpp"
#include "platform/posix/fault_hook.hpp"
#include "platform/posix/file_marks.hpp"
#include "platform/posix/folder_sync.hpp"
#include "platform/posix/host.hpp"
#include "platform/posix/temporary_file.hpp"
#include "platform/replace_sequence.hpp"

namespace dos::host {
namespace {

bool read_all_at(int fd, std::string& into) {
    std::size_t total = 0;
    while (total < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + total, into.size() - total, static_cast<off_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        total += static_cast<std::size_t>(n);
    }
    return true;
}

// The old file's owner, extended attributes and exact mode onto the new one.
bool take_owner_attributes_and_mode(const found_object& old, int fd) {
    const struct stat& was = old.status;
    struct stat now;
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) && ::fchown(fd, was.st_uid, was.st_gid) != 0)
        return false;
    // The mode last: setting an ACL sets the group bits too, and a change of
    // owner clears set-user-ID. The host may drop a bit silently (set-group-ID
    // for a group the user is not in): what stands is compared.
    if (!copy_extended_attributes(old.fd.get(), fd) || ::fchmod(fd, was.st_mode & 07777) != 0 || ::fstat(fd, &now) != 0)
        return false;
    return (now.st_mode & 07777) == (was.st_mode & 07777);
}

// The old file's inode flags; nothing when they cannot be read.
std::optional<unsigned> flags_of(const found_object& old) {
    const owned_fd fd(::open(descriptor_path(old.fd.get()).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    return inode_flags(fd.get());
}

// The largest file written over in place: its old bytes are held, to be put
// back should the write fail.
constexpr off_t largest_written_in_place = off_t{1} << 20;

// A character device has no content to keep: the bytes are simply written
// to it (the null device takes them). A block device, a pipe or a socket is
// never written, nor a device reached through a link but the null device.
bool write_to_device(const found_object& object, const void* data, std::size_t size) {
    owned_fd fd = open_found_for_writing(object, O_WRONLY);
    if (!fd) return false;
    const bool written = write_all_at(fd.get(), data, size, -1);
    return fd.close() && written;
}

// The steps of writing a file anew here. The way beside is taken only for a
// file with one link whose folder can be opened: a new file in a folder
// others may write is made under a random name nothing else holds, and acted
// on only while the name still stands for it.
class posix_steps final : public replacing::host_steps {
public:
    explicit posix_steps(found_handle object) : object_(std::move(object)) {}

    replacing::target look() override {
        using replacing::target;
        if (object_->what == object_state::exists) {
            const mode_t type = object_->status.st_mode & S_IFMT;
            if (type == S_IFDIR || (object_->status.st_mode & S_IWUSR) == 0) return target::refused;
            if (type != S_IFREG) return target::device;
            keep_ = object_.get();
            return target::existing;
        }
        return object_->what == object_state::absent && object_->folder_found ? target::absent : target::unreachable;
    }

    bool write_to_device(const void* data, std::size_t size) override {
        return host::write_to_device(*object_, data, size);
    }

    bool make_beside() override {
        const bool made = open_beside();
        if (!made) discard_beside();
        return made;
    }
    bool write_beside(const void* data, std::size_t size) override { return write_all_at(made_->fd(), data, size, 0); }
    // After the bytes: writing them would clear set-user-ID and file capabilities.
    bool keep_marks_beside() override {
        return keep_ == nullptr || take_owner_attributes_and_mode(*keep_, made_->fd());
    }
    bool sync_beside() override { return faulty::fsync(made_->fd()) == 0; }
    replacing::step place_beside() override {
        return made_->rename_over(object_->real.back()) ? replacing::step::done : replacing::step::cannot;
    }
    // The new content stands whatever follows; a flag it could not take is
    // one the old file could not have been replaced with either.
    void keep_marks_placed() override {
        if (keep_ != nullptr) (void)take_flags_after_rename(made_->fd(), old_flags_);
    }
    bool sync_folder() override { return host::sync_folder(folder_.get()); }
    void discard_beside() override {
        made_.reset();
        folder_.reset();
    }

    // Only a file that exists.
    bool open_in_place() override {
        if (keep_ == nullptr) return false;
        in_place_.reset(::open(descriptor_path(object_->fd.get()).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        return static_cast<bool>(in_place_);
    }
    std::optional<std::string> read_old() override {
        struct stat st;
        if (::fstat(in_place_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > largest_written_in_place)
            return std::nullopt;
        std::string old(static_cast<std::size_t>(st.st_size), '\0');
        if (!read_all_at(in_place_.get(), old)) return std::nullopt;
        return old;
    }
    bool write_from_start(const void* data, std::size_t size) override {
        return write_all_at(in_place_.get(), data, size, 0);
    }
    bool cut(std::uint64_t length) override {
        struct stat st;
        if (::fstat(in_place_.get(), &st) != 0) return false;
        const off_t to = static_cast<off_t>(length);
        return st.st_size <= to || faulty::ftruncate(in_place_.get(), to) == 0;
    }
    bool sync_in_place() override { return faulty::fsync(in_place_.get()) == 0; }
    // Closing after a good fsync reports nothing about the bytes.
    void close_in_place() override { in_place_.reset(); }

private:
    // The folder, the old file's inode flags, and the new file with those
    // of them it can take while still empty.
    bool open_beside() {
        if (keep_ != nullptr && object_->status.st_nlink != 1) return false;
        real_path folder_path = object_->real;
        folder_path.pop_back();
        // Held readable, so that it can be synced after the rename; a folder
        // the user may not read is written in all the same, unsynced.
        folder_ = open_real(object_->drive, folder_path, O_RDONLY | O_DIRECTORY);
        if (!folder_ && errno == EACCES) folder_ = open_real(object_->drive, folder_path, O_PATH | O_DIRECTORY);
        if (!folder_) return false;
        // A new file keeps the flags its folder gives it.
        if (keep_ != nullptr) {
            const std::optional<unsigned> flags = flags_of(*keep_);
            if (!flags) return false;
            old_flags_ = *flags;
        }
        made_.emplace(folder_.get(), object_->real.back(), keep_ != nullptr ? 0600 : 0666);
        if (made_->fd() < 0) return false;
        return keep_ == nullptr || take_flags_before_content(made_->fd(), old_flags_);
    }

    found_handle object_;
    const found_object* keep_ = nullptr;  // the old file, whose owner, mode, attributes and flags the new one takes
    owned_fd folder_;
    std::optional<temporary_file> made_;
    unsigned old_flags_ = 0;
    owned_fd in_place_;
};

// Under the run lock of the log: the temporary files of runs that were killed
// while they wrote it anew.
void remove_killed_runs_files(const found_object& object, std::string_view dos_path) {
    const std::optional<struct timespec> asked = run_lock_asked_at(dos_path);
    if (!asked || object.real.empty()) return;
    real_path folder_path = object.real;
    folder_path.pop_back();
    const owned_fd folder = open_real(object.drive, folder_path, O_PATH | O_DIRECTORY);
    if (folder) remove_left_temporaries(folder.get(), object.real.back(), *asked);
}

}  // namespace
}  // namespace dos::host

namespace dos {

bool replace_file(std::string_view path, const void* data, std::size_t size) {
    host::found_handle object = host::find_object(path);
    if (object == nullptr) return false;
    host::remove_killed_runs_files(*object, path);
    bool done = false;
    {
        host::posix_steps steps(std::move(object));
        done = replacing::replace(steps, data, size);
    }
    // The name may stand for another file now.
    host::forget_found_objects();
    // The write is whole or undone: a request that came meanwhile ends the run now.
    host::end_if_termination_requested();
    return done;
}

}  // namespace dos
