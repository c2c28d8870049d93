/*
 * Opens and writes files by INT 21h calls, with the handle passed from one call to the next in BX.
 */
#include "tests/msdos/tool/tool_files.hpp"

#include <cstdint>

#include "platform/msdos/runtime/machine.hpp"

namespace dostest {

int handle_of(const std::string& name, bool create) {
    const std::string z = name + '\0';
    msdos::registers r;
    // 3Ch creates the file or empties an existing one; 3D02h opens only a file that is there, to
    // read and write.
    r.ax = create ? 0x3C00 : 0x3D02;
    r.dx = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(z.data()));
    msdos::dos_call(r);
    return r.carry ? -1 : static_cast<int>(r.ax & 0xFFFF);
}

void write_file(const std::string& name, const void* data, std::size_t size) {
    const int h = handle_of(name, true);
    if (h < 0) return;
    msdos::registers r;
    r.ax = 0x4000;
    r.bx = static_cast<std::uint32_t>(h);
    r.cx = static_cast<std::uint32_t>(size);
    r.dx = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
    msdos::dos_call(r);
    // BX still holds the handle from the write.
    r.ax = 0x3E00;
    msdos::dos_call(r);
}

}  // namespace dostest
