// Appends the integrity trailer to a finished program file: the last build step.
// A file that already carries a matching trailer is left as it is.
//   stamp PROGRAM-FILE          the Linux and Windows trailer (XXH3-128)
//   stamp --msdos PROGRAM-FILE  the MS-DOS trailer (XXH32)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "cadensav/integrity_trailer.hpp"

namespace {

using bytes = std::vector<unsigned char>;

// The canonical form is big-endian, so the 16 digest bytes come out the same whatever the byte
// order of the machine that stamps.
bytes host_digest(const unsigned char* data, std::size_t size) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, XXH3_128bits(data, size));
    return {c.digest, c.digest + sizeof c.digest};
}

// Seed 0 is part of the format: a checker using another seed would get a different 4-byte digest.
bytes msdos_digest(const unsigned char* data, std::size_t size) {
    XXH32_canonical_t c;
    XXH32_canonicalFromHash(&c, XXH32(data, size, 0));
    return {c.digest, c.digest + sizeof c.digest};
}

struct trailer_format {
    std::string_view magic;
    // Must equal the length of what digest returns; otherwise already_stamped cuts the file at the
    // wrong place and never finds a match.
    std::size_t hash_size;
    bytes (*digest)(const unsigned char* data, std::size_t size);
};

// Lays out the magic, then the digest of the first size bytes of body. The separate size lets
// already_stamped hash just the part ahead of a trailer, while main hashes the whole file.
bytes trailer_for(const trailer_format& format, const bytes& body, std::size_t size) {
    bytes trailer(format.magic.begin(), format.magic.end());
    const bytes d = format.digest(body.data(), size);
    trailer.insert(trailer.end(), d.begin(), d.end());
    return trailer;
}

bool already_stamped(const trailer_format& format, const bytes& file) {
    const std::size_t trailer_size = format.magic.size() + format.hash_size;
    // Keeps the unsigned subtraction below from wrapping around on a file shorter than a trailer.
    if (file.size() < trailer_size) return false;
    // With an 8-byte magic and a 16-byte hash, say, a 1000-byte file has a body of 976 bytes.
    const std::size_t body = file.size() - trailer_size;
    return bytes(file.begin() + static_cast<std::ptrdiff_t>(body), file.end()) == trailer_for(format, file, body);
}

}  // namespace

int main(int argc, char** argv) {
    const bool msdos = argc == 3 && std::string_view(argv[1]) == "--msdos";
    if (argc != 2 && !msdos) {
        std::cerr << "usage: stamp [--msdos] PROGRAM-FILE\n";
        return 2;
    }
    using namespace cadensav;
    const trailer_format format = msdos ? trailer_format{msdos_trailer_magic, msdos_trailer_hash_size, msdos_digest}
                                        : trailer_format{trailer_magic, trailer_hash_size, host_digest};
    const char* path = argv[argc - 1];
    std::ifstream in(path, std::ios::binary);
    const bytes file((std::istreambuf_iterator<char>(in)), {});
    // A failed open leaves failbit set, so this ends the run before anything is appended.
    if (!in.eof() && in.fail()) {
        std::cerr << "stamp: cannot read " << path << "\n";
        return 1;
    }
    in.close();
    if (already_stamped(format, file)) return 0;
    const bytes trailer = trailer_for(format, file, file.size());
    // Append mode leaves the bytes just hashed untouched and puts the trailer right behind them.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(trailer.data()), static_cast<std::streamsize>(trailer.size()));
    if (!out) {
        std::cerr << "stamp: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
