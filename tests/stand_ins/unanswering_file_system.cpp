// A file system that stops answering, as a file server can: its one file,
// "held" (4 KB), is never read. A process that reads it waits, uninterruptibly,
// for an answer that never comes: the kernel holds it whatever signal it is
// sent, SIGKILL included, until this program ends (which aborts its
// requests). Each read first creates the file the second argument names, so
// that a test knows a process is held.
//
//   unanswering_file_system MOUNTPOINT READ_RECORD
//
// Runs in the foreground on one thread; a test ends it with SIGKILL and
// unmounts MOUNTPOINT.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* read_record = nullptr;

int get_attributes(const char* path, struct stat* status, fuse_file_info*) {
    ::memset(status, 0, sizeof *status);
    if (::strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    if (::strcmp(path, "/held") != 0) return -ENOENT;
    status->st_mode = S_IFREG | 0444;
    status->st_nlink = 1;
    status->st_size = 4096;
    return 0;
}

int open_file(const char* path, fuse_file_info*) { return ::strcmp(path, "/held") == 0 ? 0 : -ENOENT; }

int read_file(const char*, char*, size_t, off_t, fuse_file_info*) {
    const int fd = ::open(read_record, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    read_record = argv[2];
    fuse_operations operations{};
    operations.getattr = get_attributes;
    operations.open = open_file;
    operations.read = read_file;
    char* fuse_argv[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[1], nullptr};
    return fuse_main(4, fuse_argv, &operations, nullptr);
}
