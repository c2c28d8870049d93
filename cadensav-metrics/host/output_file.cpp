/*
 * Replaces a file by writing a temporary one beside it and renaming it over the old name. Both lie
 * in the same folder, so the rename stays within one file system and swaps them in one step.
 */
#include "cadensav-metrics/host/output_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/owned_fd.hpp"

namespace metrics::host {

using dos::host::owned_fd;

namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        // An interrupted call is tried again, and a short write goes on with what is left.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string write_whole(const std::string& folder, std::string_view name, std::string_view text) {
    const owned_fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return folder + ": " + std::strerror(errno);
    // A name of its own each time, made by the kernel (O_TMPFILE would need
    // linkat through /proc); node_exporter reads only names ending in .prom.
    std::string temporary = folder + "/." + std::string(name) + ".XXXXXX";
    // Fills in the XXXXXX in place, so the final base name can be cut out only after this call.
    owned_fd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) return temporary + ": " + std::strerror(errno);
    const std::string base = temporary.substr(folder.size() + 1);
    // mkostemp creates the file for its owner alone, hence the mode change. The flush comes before
    // the rename, so that the new name does not reach the disk ahead of its content.
    const bool written = ::fchmod(file.get(), 0644) == 0 && write_all(file.get(), text) && ::fsync(file.get()) == 0;
    // Kept now because closing the file can change errno.
    const int write_error = errno;
    if (!file.close() || !written) {
        ::unlinkat(dir.get(), base.c_str(), 0);
        return temporary + ": " + std::strerror(written ? errno : write_error);
    }
    if (::renameat(dir.get(), base.c_str(), dir.get(), std::string(name).c_str()) != 0) {
        // Kept before the clean-up, which can set errno itself.
        const int error = errno;
        ::unlinkat(dir.get(), base.c_str(), 0);
        return folder + "/" + std::string(name) + ": " + std::strerror(error);
    }
    return {};
}

}  // namespace metrics::host
