#!/usr/bin/python3
# A FUSE file system of an unprivileged user's, mounted with allow_other, for
# the tests of what the front end's walk goes into:
#   user_fuse.py MOUNT_POINT LOG MODE CONTENT
# Each request is noted in LOG by its operation's name. With MODE "sleep" no
# request is answered for a minute, as a hostile user's daemon may do; with
# "serve" the root folder holds one file, bad.txt, holding CONTENT.
import errno
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class UserFs(Operations):
    def __init__(self, log, mode, content):
        self.log = log
        self.mode = mode
        self.content = content.encode()

    def __call__(self, op, *args):
        if op not in ("init", "destroy"):
            with open(self.log, "a") as f:
                f.write(op + "\n")
            if self.mode == "sleep":
                time.sleep(60)
        return super().__call__(op, *args)

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if path == "/bad.txt":
            return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": len(self.content)}
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "bad.txt"]

    def read(self, path, size, offset, fh):
        return self.content[offset : offset + size]


mount_point, log, mode, content = sys.argv[1:5]
FUSE(UserFs(log, mode, content), mount_point, foreground=True, allow_other=True, subtype="userfs")
