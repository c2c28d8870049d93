/*
 * Judges the open descriptor, not a path, so the answer holds for the very folder the caller has
 * open: owner first, then the group and other write bits.
 */
#include "fprot/posix/own_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "fprot/posix/host_errors.hpp"

namespace fprot::host {

std::optional<failure> why_not_own_folder(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return last_failure();
    if (st.st_uid != ::geteuid()) return failed(failure::kind::not_trusted, "it is another user's");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return failed(failure::kind::not_trusted, "others may write it");
    return std::nullopt;
}

}  // namespace fprot::host
