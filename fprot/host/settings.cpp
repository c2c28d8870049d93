/*
 * Reads the ClamAV settings from the environment and makes or removes the self-test file in the
 * temporary folder. A variable set to nothing counts as unset.
 */
#include "fprot/host/settings.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>

namespace fprot::host {
namespace {

std::string variable(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

settings read_settings() {
    settings s;
    if (const std::string folder = variable("FPROT_CLAMAV"); !folder.empty()) {
        // Taken as given, without a look whether it exists: /opt/av gives /opt/av/clamscan.
        s.clamscan = folder + "/clamscan";
    } else {
        static constexpr std::array<const char*, 2> installed = {"/usr/bin/clamscan", "/usr/local/bin/clamscan"};
        // Stays the choice when neither path is executable, so clamscan is never empty.
        s.clamscan = installed[0];
        for (const char* path : installed)
            if (::access(path, X_OK) == 0) {
                s.clamscan = path;
                break;
            }
    }
    s.database = variable("FPROT_DATABASE");
    // A database of one's own is the command-line scanner's to load.
    if (s.database.empty()) {
        s.daemon_configuration = variable("FPROT_CLAMD_CONF");
        if (s.daemon_configuration.empty()) s.daemon_configuration = "/etc/clamav/clamd.conf";
    }
    return s;
}

std::string make_self_test_file() {
    const char* tmp = ::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/fprot-self-test.XXXXXX";
    // mkostemp() writes the chosen name over the X's in path itself, so path then names the new
    // file.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const bool written = ::write(fd, "\n", 1) == 1;
    // A failed close counts as a failed write, and the file is removed.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

void remove_file(const std::string& path) {
    // An empty path, as make_self_test_file() returns on failure, is let pass.
    if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace fprot::host
