/*
 * Puts a new file under a name in an open folder by giving the shared replace sequence its system
 * calls as steps. The steps share one temporary file: make_beside creates it, and writing, setting
 * the mode, syncing and renaming all use it, so none of those may run earlier. A step that fails
 * notes the name and errno's text, and the first note becomes the caller's reason.
 */
#include "platform/posix/folder_replace.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/posix/fault_hook.hpp"
#include "platform/posix/folder_sync.hpp"
#include "platform/posix/temporary_file.hpp"
#include "platform/replace_sequence.hpp"

namespace dos::host {
namespace {

// Holds references to the caller's two strings and borrows the folder descriptor, so it must not
// outlive the call.
class folder_steps final : public replacing::beside_only_steps {
public:
    folder_steps(int folder, const std::string& name, const std::string& beside, mode_t mode)
        : folder_(folder), name_(name), beside_(beside), mode_(mode) {}

    const std::string& why() const { return why_; }

    // A folder is never written over; anything else under the name (a link
    // among them) is replaced by the new file, never followed.
    replacing::target look() override {
        struct stat st;
        if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return replacing::target::absent;
            failed(name_);
            return replacing::target::unreachable;
        }
        if (!S_ISDIR(st.st_mode)) return replacing::target::existing;
        // fstatat succeeded and left no error, so the reason that failed() reads from errno is set
        // by hand.
        errno = EISDIR;
        failed(name_);
        return replacing::target::refused;
    }
    bool make_beside() override {
        if (beside_.empty())
            made_.emplace(folder_, name_, mode_);
        else
            made_.emplace(folder_, beside_, mode_, true);
        return made_->fd() >= 0 || failed(made_->name());
    }
    bool write_beside(const void* data, std::size_t size) override {
        return write_all_at(made_->fd(), data, size, 0) || failed(made_->name());
    }
    // The mode as asked, whatever the umask took of it.
    bool keep_marks_beside() override { return ::fchmod(made_->fd(), mode_) == 0 || failed(made_->name()); }
    bool sync_beside() override { return faulty::fsync(made_->fd()) == 0 || failed(made_->name()); }
    replacing::step place_beside() override {
        if (made_->rename_over(name_)) return replacing::step::done;
        failed(name_);
        return replacing::step::cannot;
    }
    // The mode was set through the descriptor before the rename and stays with the inode, so
    // nothing remains.
    void keep_marks_placed() override {}
    bool sync_folder() override { return host::sync_folder(folder_) || failed(name_ + " (its folder)"); }
    void discard_beside() override { made_.reset(); }

private:
    // The first failure's name and reason; false, for the step to return.
    bool failed(const std::string& name) {
        // Returning false lets a step read as "call || failed(name)", which looks at errno only
        // after the call failed.
        if (why_.empty()) why_ = name + ": " + std::strerror(errno);
        return false;
    }

    int folder_;
    const std::string& name_;
    const std::string& beside_;
    mode_t mode_;
    std::optional<temporary_file> made_;
    std::string why_;
};

}  // namespace

folder_write replace_in_folder(int folder, const std::string& name, const std::string& beside, mode_t mode,
                               const void* data, std::size_t size) {
    folder_steps steps(folder, name, beside, mode);
    const bool done = replacing::replace(steps, data, size);
    // On success the reason is left empty even if some step noted a failure.
    return {done, done ? std::string() : steps.why()};
}

}  // namespace dos::host
