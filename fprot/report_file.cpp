/*
 * Opens the report file once, in the constructor, and appends the exact form of each line to it.
 * The descriptor carries the state: while it is negative, write() does nothing. A failed opening
 * is told through refusal(), a failed write through trouble().
 */
#include "fprot/report_file.hpp"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "platform/host_paths.hpp"

namespace fprot {
namespace {

using refusal = dos::host_paths::report_file::refusal;

std::string why_not(const dos::host_paths::report_file& opened) {
    switch (opened.why) {
        case refusal::none:
            break;
        case refusal::no_such_place:
            return "there is no such folder, the path leads out of its drive, or the name is another user's in a "
                   "folder others may write";
        case refusal::unreachable:
            return "this user may not reach its folder";
        case refusal::not_a_file:
            return "it is no file";
        case refusal::not_trusted:
            return "it is another user's file, or has other links, in a folder others may write";
        case refusal::host_error:
            return std::strerror(opened.error);
    }
    // Reached for refusal::none, which has no reason to give.
    return {};
}

// A write may take only part of the bytes, so the rest is offered again until none is left. One
// interrupted by a signal before it wrote anything is repeated; any other failure ends the loop
// with errno still set for the caller.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

report_file::report_file(const std::string& dos_path) : dos_path_(dos_path) {
    if (dos_path.empty()) return;
    const dos::host_paths::report_file opened = dos::host_paths::create_report_file(dos_path);
    fd_ = opened.fd;
    if (fd_ < 0) refusal_.text("F-PROT: no report is written to ").typed(dos_path).text(": " + why_not(opened) + ".");
}

report_file::~report_file() {
    if (fd_ >= 0) ::close(fd_);
}

void report_file::write(const report_line& line) {
    if (fd_ < 0) return;
    if (write_all(fd_, line.exact + "\n")) return;
    // Kept before the close, which may change errno.
    const int error = errno;
    ::close(fd_);
    // Makes later calls return at once and keeps the destructor from closing the descriptor a
    // second time.
    fd_ = -1;
    trouble_.text("F-PROT: the report ")
        .typed(dos_path_)
        .text(" could not be written whole: ")
        .text(std::strerror(error) + std::string("."));
}

}  // namespace fprot
