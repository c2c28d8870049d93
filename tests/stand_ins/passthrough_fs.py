#!/usr/bin/python3
# A FUSE file system that shows a folder as it is, read only: owners and
# modes as the folder's own, told by this daemon. Runs in the foreground
# until its mount is taken away.
#
#   passthrough_fs.py FOLDER MOUNT_POINT
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations

STATUS_FIELDS = ("st_mode", "st_uid", "st_gid", "st_size", "st_nlink", "st_ino", "st_atime", "st_mtime", "st_ctime")


class Passthrough(Operations):
    def __init__(self, root):
        self.root = root

    def _host(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            status = os.lstat(self._host(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        return {field: getattr(status, field) for field in STATUS_FIELDS}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._host(path))

    def readlink(self, path):
        return os.readlink(self._host(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._host(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: passthrough_fs.py FOLDER MOUNT_POINT")
    FUSE(Passthrough(sys.argv[1]), sys.argv[2], foreground=True, nothreads=True, fsname="passthrough")
