#!/usr/bin/python3
# A FUSE file system that stops answering, as a file server can: its one
# file, "held" (4 KB), is never read. A process that reads it waits in the
# kernel, uninterruptibly, for an answer that comes only when this daemon
# ends (which aborts what it holds): whatever it is sent, SIGKILL included.
# Each read first makes the file READ_RECORD, so that a test knows a process
# is held. Runs in the foreground until it is killed.
#
#   unanswering_fs.py MOUNT_POINT READ_RECORD
import errno
import signal
import stat
import sys

from fusepy import FUSE, FuseOSError, Operations


class Unanswering(Operations):
    def __init__(self, record):
        self.record = record

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if path == "/held":
            return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1, "st_size": 4096}
        raise FuseOSError(errno.ENOENT)

    def read(self, path, size, offset, fh):
        open(self.record, "w").close()
        while True:
            signal.pause()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: unanswering_fs.py MOUNT_POINT READ_RECORD")
    FUSE(Unanswering(sys.argv[2]), sys.argv[1], foreground=True, nothreads=True, fsname="unanswering")
