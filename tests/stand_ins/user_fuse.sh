#!/bin/sh
# Mounts user_fuse.py as nobody's FUSE file system, then runs a command in
# this shell's place; the file system's daemon ends with it.
#   user_fuse.sh WORK MOUNT_POINT LOG MODE CONTENT COMMAND [ARGUMENT...]
# Run as root in a mount namespace of the caller's own (unshare --mount
# --propagation private): what it mounts reaches no other process and goes
# with the namespace's last one. WORK is an empty folder for the device node
# and fuse.conf that nobody's mount needs (user_allow_other, which the host's
# /etc/fuse.conf need not say) and for the daemon's script, which nobody
# reads from there (the source tree may lie in a folder only its owner may
# enter); MOUNT_POINT a folder nobody may write.
set -eu
work=$1 mount_point=$2 log=$3 mode=$4 content=$5
shift 5
mount -t tmpfs -o size=16k,mode=0755 tmpfs "$work"
mknod -m 0666 "$work/fuse" c 10 229
mount --bind "$work/fuse" /dev/fuse
echo user_allow_other >"$work/fuse.conf"
mount --bind "$work/fuse.conf" /etc/fuse.conf
cp "$(dirname "$0")/user_fuse.py" "$work/user_fuse.py"
: >"$log"
chown 65534:65534 "$log"
setpriv --reuid=65534 --regid=65534 --clear-groups --pdeathsig KILL \
    /usr/bin/env -u LD_PRELOAD /usr/bin/python3 "$work/user_fuse.py" "$mount_point" "$log" "$mode" "$content" &
tries=0
until grep -q " $mount_point " /proc/self/mountinfo; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
        echo "user_fuse.sh: nobody's file system was not mounted on $mount_point" >&2
        exit 99
    fi
    sleep 0.05
done
exec "$@"
