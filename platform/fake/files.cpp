// Drives, folders and files of the fake machine.
#include <cstring>

#include "platform/dos_path.hpp"
#include "platform/fake/state.hpp"

namespace dos {

using fake::node;

int current_drive() { return fake::the_machine().current_drive; }

// The range test comes first because drive is used as an index into drives.
void select_drive(int drive) {
    if (drive >= 0 && drive < 26 && fake::the_machine().drives[drive]) fake::the_machine().current_drive = drive;
}

std::string current_directory() {
    const fake::machine& m = fake::the_machine();
    return path::directory_text(m.current_drive, m.current_directories[m.current_drive]);
}

// The folder is looked up before anything is stored, so a failed change leaves the drive's
// directory as it was.
bool change_directory(std::string_view text) {
    fake::machine& m = fake::the_machine();
    const path::drive_and_rest split = path::split_drive(text);
    const int drive = split.drive < 0 ? m.current_drive : split.drive;
    const auto key = fake::key_of(text);
    const node* found = key ? fake::node_at(*key) : nullptr;
    if (found == nullptr || found->what != node::kind::folder) return false;
    // Relies on resolve accepting any text for which a folder was found. The names are kept as the
    // caller spelled them, and current_directory shows them so.
    m.current_directories[drive] = *path::resolve(m.current_directories[drive], split.rest);
    return true;
}

// The matching mode is ignored, and access_denied is never the answer here.
find_result find_first(std::string_view path, name_match) {
    const auto key = fake::key_of(path);
    const node* found = key ? fake::node_at(*key) : nullptr;
    if (found == nullptr || found->what != node::kind::file) return find_result::not_found;
    return (found->file.attributes & (fake::hidden | fake::system)) != 0 ? find_result::not_found : find_result::found;
}

// Answers for folders as well as files, unlike keep_attributes.
std::optional<bool> is_read_only(std::string_view path) {
    const auto key = fake::key_of(path);
    const node* found = key ? fake::node_at(*key) : nullptr;
    if (found == nullptr) return std::nullopt;
    return (found->file.attributes & fake::read_only) != 0;
}

namespace {

// The fault is asked for last, so a path that names no file fails without reaching it.
bool set_attributes(std::string_view path, std::uint32_t bits) {
    const auto key = fake::key_of(path);
    node* found = key ? fake::node_at(*key) : nullptr;
    if (found == nullptr || found->what != node::kind::file || fake::fails_now(fake::call::set_attributes))
        return false;
    found->file.attributes = bits;
    return true;
}

}  // namespace

// Starts from the present bits, so that a hidden file, for example, stays hidden. A folder gives
// false.
bool set_read_only(std::string_view path, bool read_only) {
    const std::optional<kept_attributes> now = keep_attributes(path);
    if (!now) return false;
    return set_attributes(path, read_only ? now->host_bits | fake::read_only : now->host_bits & ~fake::read_only);
}

std::optional<kept_attributes> keep_attributes(std::string_view path) {
    const auto key = fake::key_of(path);
    const node* found = key ? fake::node_at(*key) : nullptr;
    if (found == nullptr || found->what != node::kind::file) return std::nullopt;
    return kept_attributes{found->file.attributes};
}

bool put_back_attributes(std::string_view path, kept_attributes kept) { return set_attributes(path, kept.host_bits); }

// The handle remembers the file's key, not its node: each read looks the file up again and sees
// its content as it is then, while the returned size stays that of the opening.
std::optional<file> open_read(std::string_view path) {
    fake::machine& m = fake::the_machine();
    const auto key = fake::key_of(path);
    const node* found = key ? fake::node_at(*key) : nullptr;
    if (found == nullptr || found->what != node::kind::file) return std::nullopt;
    const int handle = m.next_handle++;
    m.open[handle] = fake::open_file{*key, 0};
    return file{handle, found->file.bytes.size()};
}

std::size_t read_at(file f, std::uint64_t offset, void* buffer, std::size_t size) {
    fake::machine& m = fake::the_machine();
    const auto opened = m.open.find(f.handle);
    if (opened == m.open.end()) return 0;
    const node* found = fake::node_at(opened->second.key);
    // Refusing an offset at or past the end also keeps the subtraction below from wrapping around.
    // For 10 bytes, offset 8 and size 4, n is 2.
    if (found == nullptr || offset >= found->file.bytes.size()) return 0;
    std::size_t n = std::min<std::size_t>(size, found->file.bytes.size() - offset);
    // A fault can only shorten the read; with a limit of 0 it looks to the caller like the end of
    // the file.
    if (fake::fails_now(fake::call::read)) n = std::min(n, fake::fault_bytes(fake::call::read));
    std::memcpy(buffer, found->file.bytes.data() + offset, n);
    return n;
}

// The position moves by the bytes really delivered, so after a read cut to 3 bytes the next one
// starts at 3. Calling read_at directly leaves it alone.
std::size_t read(file f, void* buffer, std::size_t size) {
    fake::machine& m = fake::the_machine();
    const auto opened = m.open.find(f.handle);
    if (opened == m.open.end()) return 0;
    const std::size_t n = read_at(f, opened->second.position, buffer, size);
    opened->second.position += n;
    return n;
}

// An unknown handle is ignored; reads through a closed one return 0.
void close(file f) { fake::the_machine().open.erase(f.handle); }

// Hands out a private copy made without a handle, so later changes to the file do not show in it.
// The caller owns it until unmap.
std::optional<file_view> map_read(std::string_view path) {
    const auto content = fake::file_at(path);
    if (!content) return std::nullopt;
    // The extra byte keeps the array from having zero length for an empty file; it is not set and
    // not counted in the size.
    unsigned char* copy = new unsigned char[content->bytes.size() + 1];
    std::memcpy(copy, content->bytes.data(), content->bytes.size());
    return file_view{copy, content->bytes.size()};
}

// Must match the new[] in map_read; a default view, whose data is null, is allowed and does
// nothing.
void unmap(file_view view) { delete[] view.data; }

}  // namespace dos
