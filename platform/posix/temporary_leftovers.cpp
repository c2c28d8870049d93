// What a killed write anew leaves: its temporary file beside the old one,
// which only the run that made it would have removed.
//
// The caller holds its run lock, so no run of this user writes the file
// anew meanwhile; a run of another user (the lock is each user's own) may,
// and its file is never touched, nor one made after the caller asked for the
// lock (a run in another namespace, whose lock is another). A name is looked
// at and then removed: only a user who may write the folder can put another
// file at a name of this user's in between (in a sticky folder, its owner
// alone), and that user could have removed that file himself.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string_view>

#include "platform/host_paths.hpp"
#include "platform/posix/temporary_file.hpp"

namespace dos::host {
namespace {

// A temporary name: the prefix, then the digits, lowercase hex.
bool temporary_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + temporary_name_digits || name.substr(0, prefix.size()) != prefix) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool earlier(const struct statx_timestamp& t, const struct timespec& moment) {
    return t.tv_sec < moment.tv_sec || (t.tv_sec == moment.tv_sec && t.tv_nsec < moment.tv_nsec);
}

// A killed run's file: this user's, regular, one link, last changed (which
// no user can set back) before the moment. The status by the system call
// itself, as the moment was read: a test's fixed clock moves neither.
bool left_by_a_killed_run(int folder, const char* name, const struct timespec& before) {
    struct statx st {};
    if (::syscall(SYS_statx, folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &st) != 0)
        return false;
    return S_ISREG(st.stx_mode) && st.stx_uid == ::geteuid() && st.stx_nlink == 1 && earlier(st.stx_ctime, before);
}

}  // namespace

void remove_left_temporaries(int folder, const std::string& leaf, const struct timespec& before) {
    const owned_fd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed) return;
    const std::string prefix = temporary_name_prefix(leaf);
    for (const auto& entry : dos::host_paths::folder_entries(listed.get()))
        if (temporary_name(entry.name, prefix) && left_by_a_killed_run(listed.get(), entry.name.c_str(), before))
            ::unlinkat(listed.get(), entry.name.c_str(), 0);
}

}  // namespace dos::host
