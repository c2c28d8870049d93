// The self-check of the program's own file on MS-DOS, against the PC's
// trailer (XXH32): the file does not fit in memory beside the program, so it
// is hashed in pieces as it is read.
#include "cadensav/integrity.hpp"

#include <cstring>
#include <memory>

// Words are read where they lie: the 386 reads unaligned words as they are.
#define XXH_FORCE_MEMORY_ACCESS 2
#define XXH_INLINE_ALL
#define XXH_NO_STDLIB
#include <xxhash.h>

#include "cadensav/integrity_trailer.hpp"
#include "platform/dos.hpp"

namespace cadensav {
namespace {

constexpr std::size_t piece_size = 2048;

// The piece lives on the heap only while the file is hashed: nothing of it
// is kept while the scanner runs.
bool hash_file(dos::file f, std::uint32_t size, XXH32_canonical_t& digest) {
    const std::unique_ptr<unsigned char[]> piece(new unsigned char[piece_size]);
    XXH32_state_t state;
    XXH32_reset(&state, 0);
    for (std::uint32_t at = 0; at < size;) {
        const std::size_t want = size - at < piece_size ? size - at : piece_size;
        if (dos::read_at(f, at, piece.get(), want) != want) return false;
        XXH32_update(&state, piece.get(), want);
        at += want;
    }
    XXH32_canonicalFromHash(&digest, XXH32_digest(&state));
    return true;
}

bool matches_trailer(dos::file f) {
    if (f.size < msdos_trailer_size) return false;
    const std::uint32_t body = static_cast<std::uint32_t>(f.size - msdos_trailer_size);
    unsigned char trailer[msdos_trailer_size];
    if (dos::read_at(f, body, trailer, msdos_trailer_size) != msdos_trailer_size ||
        std::memcmp(trailer, msdos_trailer_magic.data(), msdos_trailer_magic.size()) != 0)
        return false;
    XXH32_canonical_t expected;
    return hash_file(f, body, expected) &&
           std::memcmp(trailer + msdos_trailer_magic.size(), expected.digest, msdos_trailer_hash_size) == 0;
}

}  // namespace

integrity check_program_file(std::string_view dos_path) {
    const auto f = dos::open_read(dos_path);
    if (!f) return integrity::cannot_open;
    const integrity verdict = matches_trailer(*f) ? integrity::intact : integrity::modified;
    dos::close(*f);
    return verdict;
}

}  // namespace cadensav
