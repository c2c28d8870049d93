#include "cadensav/integrity.hpp"

#include <array>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "cadensav/integrity_trailer.hpp"
#include "platform/dos.hpp"

namespace cadensav {

#if SUITE_HASH_AVX2
namespace avx2 {
void hash_update(XXH3_state_t* state, const void* data, std::size_t size);
}
#endif

namespace {

void hash_update(XXH3_state_t* state, const void* data, std::size_t size) {
#if SUITE_HASH_AVX2
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2) {
        avx2::hash_update(state, data, size);
        return;
    }
#endif
    XXH3_128bits_update(state, data, size);
}

}  // namespace

integrity check_program_file(std::string_view dos_path) {
    const auto f = dos::open_read(dos_path);
    if (!f) return integrity::cannot_open;
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_128bits_reset(&state);
    // The last trailer_size bytes read so far are held back: they may be the trailer.
    static std::array<unsigned char, 65536 + trailer_size> buffer;
    std::size_t held = 0;
    for (;;) {
        const std::size_t n = dos::read(*f, buffer.data() + held, buffer.size() - held);
        if (n == 0) break;
        const std::size_t total = held + n;
        if (total > trailer_size) {
            hash_update(&state, buffer.data(), total - trailer_size);
            std::memmove(buffer.data(), buffer.data() + total - trailer_size, trailer_size);
            held = trailer_size;
        } else {
            held = total;
        }
    }
    dos::close(*f);
    if (held < trailer_size || std::memcmp(buffer.data(), trailer_magic.data(), trailer_magic.size()) != 0)
        return integrity::modified;
    XXH128_canonical_t expected;
    XXH128_canonicalFromHash(&expected, XXH3_128bits_digest(&state));
    return std::memcmp(buffer.data() + trailer_magic.size(), expected.digest, trailer_hash_size) == 0
               ? integrity::intact
               : integrity::modified;
}

}  // namespace cadensav
