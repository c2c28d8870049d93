// The trailer the build appends to each program file: a magic word and the
// hash (canonical, big-endian) of every byte before the trailer. Linux and
// Windows: "CADSEAL1" and XXH3-128. MS-DOS: "CADSEAL2" and XXH32, whose 32-bit
// arithmetic the PC's 16-bit code does in a tenth of XXH3's time and code
// (the self-check runs at every start, from AUTOEXEC.BAT on a slow PC).
#pragma once

#include <cstddef>
#include <string_view>

namespace cadensav {

inline constexpr std::string_view trailer_magic = "CADSEAL1";
inline constexpr std::size_t trailer_hash_size = 16;
inline constexpr std::size_t trailer_size = trailer_magic.size() + trailer_hash_size;

inline constexpr std::string_view msdos_trailer_magic = "CADSEAL2";
inline constexpr std::size_t msdos_trailer_hash_size = 4;
inline constexpr std::size_t msdos_trailer_size = msdos_trailer_magic.size() + msdos_trailer_hash_size;

}  // namespace cadensav
