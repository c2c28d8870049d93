// Walking the tree below a host path, for the files to scan (fprot/host.hpp's
// walk() and open_walked()): regular files only, no link followed (a link
// may lead out of the drives), the host's own pseudo folders (/proc, /sys,
// /dev, /run) left out where the root is scanned, and no mount entered that
// the mount table says is passed over (a pseudo, network or FUSE file
// system, as fprot/file_system_classes.hpp says): such a mount point is
// neither opened nor stat-ed (fprot/posix/entry_lookup.hpp). Every name is
// looked up in its folder's open descriptor, never by a path from the top,
// so that no folder swapped for a link during the walk leads it out: the
// walk keeps its place on a stack of its own (no recursion), holds a bounded
// number of folders open, and each folder it goes back up to is checked to
// be the one it came down from (device and inode). A folder moved during the
// walk is passed over, with what lies below it, and said; the walk goes on
// with the rest.
#pragma once
