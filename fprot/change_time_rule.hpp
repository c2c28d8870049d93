// Which file systems let a file be skipped because its recorded facts still
// match: those whose change time only the kernel sets, on a fixed device. On
// any other (tmpfs, where a shared writable mapping changes content without
// touching the change time; overlay, network, FUSE, FAT, a removable or loop
// device whose times can be set offline; anything unknown) every file is
// scanned every time.
#pragma once

namespace fprot {

enum class block_device { fixed, removable, loop, unknown };

// fs_type: statfs's f_type.
bool change_time_trusted(unsigned long fs_type, block_device device);

}  // namespace fprot
