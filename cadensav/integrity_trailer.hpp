// The trailer the build appends to each program file: a magic word and the
// XXH3-128 hash (canonical, big-endian) of every byte before the trailer.
#pragma once

#include <cstddef>
#include <string_view>

namespace cadensav {

inline constexpr std::string_view trailer_magic = "CADSEAL1";
inline constexpr std::size_t trailer_hash_size = 16;
inline constexpr std::size_t trailer_size = trailer_magic.size() + trailer_hash_size;

}  // namespace cadensav
