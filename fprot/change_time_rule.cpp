#include "fprot/change_time_rule.hpp"

#include <array>

namespace fprot {
namespace {

constexpr std::array<unsigned long, 5> kernel_timed = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0xF2F52010,  // f2fs
    0x2FC12FC1,  // zfs
};

}  // namespace

bool change_time_trusted(unsigned long fs_type, block_device device) {
    if (device != block_device::fixed) return false;
    for (unsigned long known : kernel_timed)
        if (known == fs_type) return true;
    return false;
}

}  // namespace fprot
