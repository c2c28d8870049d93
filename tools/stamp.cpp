// Appends the integrity trailer to a finished program file: the last build step.
// A file that already carries a matching trailer is left as it is.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "cadensav/integrity_trailer.hpp"

namespace {

// XXH3 128-bit hash in its canonical big-endian form, so the 16 bytes come out the same whatever
// the host's byte order.
std::vector<unsigned char> digest_of(const unsigned char* data, std::size_t size) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, XXH3_128bits(data, size));
    return {c.digest, c.digest + sizeof c.digest};
}

}  // namespace

int main(int argc, char** argv) {
    using cadensav::trailer_magic;
    using cadensav::trailer_size;
    if (argc != 2) {
        std::cerr << "usage: stamp PROGRAM-FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // The iterators read the stream buffer directly and set no stream flags, so a fail bit here
    // comes from opening the file.
    if (!in.eof() && in.fail()) {
        std::cerr << "stamp: cannot read " << argv[1] << "\n";
        return 1;
    }
    in.close();
    // Without this size check the unsigned subtraction would wrap on a shorter file.
    if (bytes.size() >= trailer_size) {
        const std::size_t body = bytes.size() - trailer_size;
        // The magic alone does not count: the digest of all bytes before it must match too,
        // otherwise the old trailer is hashed as content and another follows it.
        if (std::memcmp(bytes.data() + body, trailer_magic.data(), trailer_magic.size()) == 0 &&
            digest_of(bytes.data(), body) ==
                std::vector<unsigned char>(bytes.begin() + body + trailer_magic.size(), bytes.end()))
            return 0;
    }
    std::vector<unsigned char> trailer(trailer_magic.begin(), trailer_magic.end());
    // Covers the file as read, without the new magic: for 1000 bytes, it hashes offsets 0 to 999
    // and the magic lands at 1000.
    const auto d = digest_of(bytes.data(), bytes.size());
    trailer.insert(trailer.end(), d.begin(), d.end());
    std::ofstream out(argv[1], std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(trailer.data()), static_cast<std::streamsize>(trailer.size()));
    if (!out) {
        std::cerr << "stamp: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
