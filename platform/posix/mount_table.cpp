// The host's mounts, from the text of /proc/self/mountinfo.
#include "platform/posix/mount_table.hpp"

#include <fcntl.h>

#include <algorithm>
#include <charconv>

#include "platform/posix/owned_fd.hpp"

namespace dos::host {
namespace {

// Turns the kernel's mount text into entries: the text is read whole, cut into lines, and each
// line into fields, whose numbers are checked and whose escapes are undone. Fields are views into
// the text, but a finished entry holds strings of its own and outlives it. A line that does not
// parse is dropped alone, while a failed open or read gives no list at all. A separate test sorts
// file system types by name only.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

// mountinfo writes a space, tab, newline and backslash in a field as \ooo.
std::string unescaped(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. The three digits are then skipped, so
            // a decoded backslash ("\134") never starts another escape.
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// A whole field as a decimal number.
template <typename number>
bool read_number(std::string_view field, number& value) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Trailing characters ("12a"), an empty field and a number too large for the type are all
    // refused.
    return error == std::errc() && end == field.data() + field.size() && !field.empty();
}

// id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, super options
std::optional<mount_entry> entry_of(std::string_view line) {
    const std::vector<std::string_view> fields = fields_of(line);
    // Six fixed fields, the "-" and the three after it make ten; the optional fields may be
    // absent.
    if (fields.size() < 10) return std::nullopt;
    mount_entry entry;
    const std::size_t colon = fields[2].find(':');
    if (!read_number(fields[0], entry.id) || !read_number(fields[1], entry.parent) || colon == std::string_view::npos ||
        !read_number(fields[2].substr(0, colon), entry.major) || !read_number(fields[2].substr(colon + 1), entry.minor))
        return std::nullopt;
    // Undone only after the split, or a space in the path would cut the field in two.
    entry.mount_point = unescaped(fields[4]);
    // The number of optional fields varies, so type and source are found from the "-", at index 6
    // at the earliest.
    for (std::size_t i = 6; i + 2 < fields.size(); ++i)
        if (fields[i] == "-") {
            entry.type = unescaped(fields[i + 1]);
            entry.source = unescaped(fields[i + 2]);
            return entry;
        }
    return std::nullopt;
}

}  // namespace

std::vector<mount_entry> mount_entries(std::string_view mountinfo) {
    std::vector<mount_entry> entries;
    for (std::size_t at = 0; at < mountinfo.size();) {
        const std::size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
        if (auto entry = entry_of(mountinfo.substr(at, end - at))) entries.push_back(std::move(*entry));
        at = end + 1;
    }
    return entries;
}

std::optional<std::vector<mount_entry>> current_mounts() {
    const owned_fd fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char block[65536];
    ssize_t n;
    while ((n = ::read(fd.get(), block, sizeof block)) > 0) text.append(block, static_cast<std::size_t>(n));
    // A list cut off by a read error would pass for a complete one.
    if (n < 0) return std::nullopt;
    return mount_entries(text);
}

bool owners_told_by_others(std::string_view type) {
    // FUSE in every form ("fuse", "fuseblk", "fuse.sshfs"; virtiofs speaks
    // FUSE to the host), network file systems, and 9p.
    constexpr std::string_view others[] = {"fuse",  "fuseblk", "virtiofs", "nfs",  "nfs4", "cifs",   "smb3",
                                           "smbfs", "ncpfs",   "afs",      "ceph", "coda", "lustre", "9p"};
    // The dot keeps "fusectl" from matching as a FUSE subtype.
    return type.starts_with("fuse.") || std::find(std::begin(others), std::end(others), type) != std::end(others);
}

}  // namespace dos::host
