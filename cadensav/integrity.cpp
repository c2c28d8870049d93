#include "cadensav/integrity.hpp"

#include <cstring>
#if SUITE_HASH_AVX2 && defined(__GLIBC__)
// The header is written for C: its inline functions return _Bool, which
// clang's C++ does not know (g++ takes it as an extension).
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#undef _Bool
#endif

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

#if SUITE_HASH_AVX2
// The C library's loader has asked the processor already: its answer costs
// nothing, where the compiler's own check would ask again at every start
// (each question a trap to the hypervisor on a virtual machine).
bool has_avx2() {
#if defined(__GLIBC__)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    return __builtin_cpu_supports("avx2");
#endif
}
#endif

XXH128_hash_t hash_of(const void* data, std::size_t size) {
#if SUITE_HASH_AVX2
    if (has_avx2()) return avx2::hash(data, size);
#endif
    return XXH3_128bits(data, size);
}

}  // namespace

integrity check_program_file(std::string_view dos_path) {
    const auto view = dos::map_read(dos_path);
    if (!view) return integrity::cannot_open;
    integrity verdict = integrity::modified;
    if (view->size >= trailer_size) {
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
