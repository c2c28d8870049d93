// The self-check of the program's own file on MS-DOS: the file does not fit in
// memory beside the program, so it is hashed in pieces as it is read (XXH3's
// streaming form gives the same hash as the one-piece form of the hosts).
#include "cadensav/integrity.hpp"

#include <cstring>

#define XXH_INLINE_ALL
#define XXH_NO_STDLIB
#include <xxhash.h>

#include "cadensav/integrity_trailer.hpp"
#include "platform/dos.hpp"

namespace cadensav {
namespace {

constexpr std::size_t piece_size = 2048;

bool hash_file(dos::file f, std::uint64_t size, XXH128_canonical_t& digest) {
    static XXH3_state_t state;
    static unsigned char piece[piece_size];
    if (XXH3_128bits_reset(&state) != XXH_OK) return false;
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t want = size - at < piece_size ? static_cast<std::size_t>(size - at) : piece_size;
        if (dos::read_at(f, at, piece, want) != want) return false;
        XXH3_128bits_update(&state, piece, want);
        at += want;
    }
    XXH128_canonicalFromHash(&digest, XXH3_128bits_digest(&state));
    return true;
}

}  // namespace

integrity check_program_file(std::string_view dos_path) {
    const auto f = dos::open_read(dos_path);
    if (!f) return integrity::cannot_open;
    integrity verdict = integrity::modified;
    unsigned char trailer[trailer_size];
    if (f->size >= trailer_size && dos::read_at(*f, f->size - trailer_size, trailer, trailer_size) == trailer_size &&
        std::memcmp(trailer, trailer_magic.data(), trailer_magic.size()) == 0) {
        XXH128_canonical_t expected;
        if (hash_file(*f, f->size - trailer_size, expected) &&
            std::memcmp(trailer + trailer_magic.size(), expected.digest, trailer_hash_size) == 0)
            verdict = integrity::intact;
    }
    dos::close(*f);
    return verdict;
}

}  // namespace cadensav
