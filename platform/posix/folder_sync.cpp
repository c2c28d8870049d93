/*
 * Syncs a folder through its descriptor, checking its flags first, since fsync fails with EBADF on
 * an O_PATH one.
 */
#include "platform/posix/folder_sync.hpp"

#include <errno.h>
#include <fcntl.h>

#include "platform/posix/fault_hook.hpp"

namespace dos::host {

bool sync_folder(int folder) {
    const int status = ::fcntl(folder, F_GETFL);
    if (status == -1 || (status & O_PATH) != 0) return true;
    return faulty::fsync(folder) == 0 || errno == EINVAL || errno == EROFS;
}

}  // namespace dos::host
