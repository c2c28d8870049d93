/*
 * Maps the program file, hashes everything before its trailer and compares the result with the
 * digest stored there.
 */
#include "cadensav/integrity.hpp"

#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "cadensav/integrity_trailer.hpp"
#include "platform/dos.hpp"

namespace cadensav {

#if SUITE_HASH_AVX2
namespace avx2 {
XXH128_hash_t hash(const void* data, std::size_t size);
}
#endif

namespace {

XXH128_hash_t hash_of(const void* data, std::size_t size) {
#if SUITE_HASH_AVX2
    // Asked at run time, since the AVX2 build's instructions would fault on a processor without
    // them.
    if (dos::processor_has_avx2()) return avx2::hash(data, size);
#endif
    return XXH3_128bits(data, size);
}

}  // namespace

integrity check_program_file(std::string_view dos_path) {
    const auto view = dos::map_read(dos_path);
    if (!view) return integrity::cannot_open;
    // Stays so for a file shorter than the trailer, a wrong magic word or a differing hash.
    integrity verdict = integrity::modified;
    if (view->size >= trailer_size) {
        // In a 1000-byte file the 24-byte trailer starts at 976, its digest at 984.
        const unsigned char* trailer = view->data + view->size - trailer_size;
        if (std::memcmp(trailer, trailer_magic.data(), trailer_magic.size()) == 0) {
            XXH128_canonical_t expected;
            XXH128_canonicalFromHash(&expected, hash_of(view->data, view->size - trailer_size));
            if (std::memcmp(trailer + trailer_magic.size(), expected.digest, trailer_hash_size) == 0)
                verdict = integrity::intact;
        }
    }
    dos::unmap(*view);
    return verdict;
}

}  // namespace cadensav
