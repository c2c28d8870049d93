// What the MS-DOS services share among their files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/msdos/runtime/machine.hpp"

namespace dos::host {

using namespace ::msdos;

// A DOS path as the calls take it: ending in a NUL.
inline std::string asciiz(std::string_view path) { return std::string(path) + '\0'; }

inline std::uint32_t address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Writes bytes to a DOS handle as they are; false when not all were written.
bool write_handle(int handle, const void* data, std::size_t size);

// A file's attribute bits (0x01 read-only, 0x02 hidden, 0x04 system, 0x10
// directory, 0x20 archive); nothing when the path names nothing.
std::optional<std::uint32_t> attributes_of(std::string_view path);
bool set_attributes(std::string_view path, std::uint32_t bits);
bool seek_to(int handle, std::uint32_t offset);

// Puts back the Ctrl-C and Ctrl-Break vectors the program found.
void restore_break_vectors();

}  // namespace dos::host
