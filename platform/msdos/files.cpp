// Files over the DOS handle calls; find-first through the DTA; attributes.
#include "platform/dos.hpp"
#include "platform/msdos/host.hpp"
#include "platform/msdos/runtime/heap.hpp"

namespace dos::host {
namespace {

constexpr std::uint32_t read_only_bit = 0x01;
constexpr std::uint32_t directory_bit = 0x10;
// The bits AX=4301h sets: read-only, hidden, system, archive.
constexpr std::uint32_t settable_bits = 0x27;
constexpr std::uint32_t error_access_denied = 5;

std::optional<std::uint32_t> attributes(std::string_view path) {
    const std::string name = asciiz(path);
    msdos::registers r;
    r.ax = 0x4300;
    r.dx = address(name.data());
    msdos::dos_call(r);
    if (r.carry) return std::nullopt;
    return r.cx & 0xFFFF;
}

// Moves to offset counted from the file's start (AL=0). The offset travels in two 16-bit halves:
// 0x12345 goes as CX=1, DX=0x2345.
bool seek(int handle, std::uint32_t offset) {
    msdos::registers r;
    r.ax = 0x4200;
    r.bx = static_cast<std::uint32_t>(handle);
    r.cx = offset >> 16;
    r.dx = offset & 0xFFFF;
    msdos::dos_call(r);
    return !r.carry;
}

}  // namespace

// A full disk gives a short count in AX without setting carry, so both are checked. CX holds 16
// bits, so one call can take at most 65,535 bytes. With size 0 DOS cuts or extends the file to the
// current position.
bool write_handle(int handle, const void* data, std::size_t size) {
    msdos::registers r;
    r.ax = 0x4000;
    r.bx = static_cast<std::uint32_t>(handle);
    r.cx = static_cast<std::uint32_t>(size);
    r.dx = address(data);
    msdos::dos_call(r);
    return !r.carry && (r.ax & 0xFFFF) == size;
}

// Read back, as a DOS may answer that it set them and set nothing (DOSBox
// does, on every drive).
bool set_attributes(std::string_view path, std::uint32_t bits) {
    const std::string name = asciiz(path);
    msdos::registers r;
    r.ax = 0x4301;
    r.cx = bits & settable_bits;
    r.dx = address(name.data());
    msdos::dos_call(r);
    if (r.carry) return false;
    const auto now = attributes(path);
    return now && (*now & settable_bits) == (bits & settable_bits);
}

std::optional<std::uint32_t> attributes_of(std::string_view path) { return attributes(path); }

bool seek_to(int handle, std::uint32_t offset) { return seek(handle, offset); }

}  // namespace dos::host

namespace dos {

find_result find_first(std::string_view path, name_match) {
    // DOS keeps the DTA's address after this function returns and writes its search record there,
    // so the buffer must outlive the call. It has to be set before AH=4Eh runs.
    static char dta[43];
    msdos::registers r;
    r.ax = 0x1A00;
    r.dx = host::address(dta);
    msdos::dos_call(r);
    const std::string name = host::asciiz(path);
    r = {};
    r.ax = 0x4E00;
    r.cx = 0;  // normal files only: no hidden, system, directory or label
    r.dx = host::address(name.data());
    msdos::dos_call(r);
    if (!r.carry) return find_result::found;
    return (r.ax & 0xFFFF) == host::error_access_denied ? find_result::access_denied : find_result::not_found;
}

std::optional<bool> is_read_only(std::string_view path) {
    const auto bits = host::attributes(path);
    if (!bits) return std::nullopt;
    return (*bits & host::read_only_bit) != 0;
}

bool set_read_only(std::string_view path, bool read_only) {
    const auto bits = host::attributes(path);
    if (!bits) return false;
    // A directory is turned down before any change is made.
    if ((*bits & host::directory_bit) != 0) return false;
    // The other bits stay as they were: 0x20 becomes 0x21 when set and 0x20 again when cleared.
    return host::set_attributes(path, read_only ? (*bits | host::read_only_bit) : (*bits & ~host::read_only_bit));
}

std::optional<kept_attributes> keep_attributes(std::string_view path) {
    const auto bits = host::attributes(path);
    if (!bits) return std::nullopt;
    return kept_attributes{*bits};
}

bool put_back_attributes(std::string_view path, kept_attributes kept) {
    const auto bits = host::attributes(path);
    if (!bits) return false;
    // Only bits that can be set are compared; when they already match, the file is not touched and
    // the result is true.
    if ((*bits & host::settable_bits) == (kept.host_bits & host::settable_bits)) return true;
    return host::set_attributes(path, kept.host_bits);
}

std::optional<file> open_read(std::string_view path) {
    const std::string name = host::asciiz(path);
    msdos::registers r;
    r.ax = 0x3D00;
    r.dx = host::address(name.data());
    msdos::dos_call(r);
    if (r.carry) return std::nullopt;
    file f{static_cast<int>(r.ax & 0xFFFF), 0};
    // Clearing the registers makes the distance in CX:DX zero, so AX=4202h moves exactly to the
    // end and returns that position, the size, in DX:AX: DX=1, AX=0x200 is 66,048 bytes.
    r = {};
    r.ax = 0x4202;
    r.bx = static_cast<std::uint32_t>(f.handle);
    msdos::dos_call(r);
    f.size = r.carry ? 0 : ((r.dx & 0xFFFF) << 16) | (r.ax & 0xFFFF);
    // The size query left the position at the end; without this the first read() would find
    // nothing.
    host::seek(f.handle, 0);
    return f;
}

std::size_t read(file f, void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // The count must fit 16 bits, so large reads go in 32 KB pieces: 70,000 bytes are read as
        // 32,768, 32,768 and 4,464.
        const std::size_t piece = size - done > 0x8000 ? 0x8000 : size - done;
        msdos::registers r;
        r.ax = 0x3F00;
        r.bx = static_cast<std::uint32_t>(f.handle);
        r.cx = static_cast<std::uint32_t>(piece);
        r.dx = host::address(static_cast<char*>(buffer) + done);
        msdos::dos_call(r);
        const std::size_t n = r.carry ? 0 : (r.ax & 0xFFFF);
        done += n;
        // A short piece means the end of the file. An error counts as 0 bytes and stops here too,
        // so callers compare the result with the size they asked for.
        if (n < piece) break;
    }
    return done;
}

// Leaves the position after the bytes read, so a later read() goes on from there. DOS positions
// have 32 bits; a larger offset gives 0.
std::size_t read_at(file f, std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset > 0xFFFFFFFFu || !host::seek(f.handle, static_cast<std::uint32_t>(offset))) return 0;
    return read(f, buffer, size);
}

void close(file f) {
    msdos::registers r;
    r.ax = 0x3E00;
    r.bx = static_cast<std::uint32_t>(f.handle);
    msdos::dos_call(r);
}

// Only what fits beside the program: the self-check reads its file in pieces.
std::optional<file_view> map_read(std::string_view path) {
    const auto f = open_read(path);
    if (!f) return std::nullopt;
    std::optional<file_view> view;
    void* bytes = f->size < 0x8000 ? msdos::allocate(static_cast<std::size_t>(f->size)) : nullptr;
    // A view is made only from a complete read; otherwise the block is released here. A view that
    // is returned owns its block until unmap().
    if (bytes != nullptr && read(*f, bytes, static_cast<std::size_t>(f->size)) == f->size)
        view = file_view{static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(f->size)};
    else
        msdos::release(bytes);
    // The view is a copy in memory, so it does not need the handle.
    close(*f);
    return view;
}

void unmap(file_view view) { msdos::release(const_cast<unsigned char*>(view.data)); }

}  // namespace dos
