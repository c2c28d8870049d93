// The integrity hash's inner loop built for processors with AVX2: the check
// hashes the whole program file at every start, and this halves its work.
// Only the accumulation differs by instruction set; the result is the same.
#if defined(__x86_64__)
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstddef>

namespace cadensav::avx2 {

XXH128_hash_t hash(const void* data, std::size_t size) { return XXH3_128bits(data, size); }

}  // namespace cadensav::avx2
#endif
