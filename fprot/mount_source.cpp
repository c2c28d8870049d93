/*
 * Turns the text of mountinfo into entries and answers from them alone which mounts a path meets.
 * The table keeps the entries and an index by mount point; chain walks a path through them, and at
 * and in_folder both rest on that walk. The pointers handed out point into the table's own
 * entries, so they must not outlive it.
 */
#include "fprot/mount_source.hpp"

#include <charconv>

namespace fprot {
namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        // Blanks in a row give no empty field.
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
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal digits
        // after it is kept as it stands.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

template <typename Number>
bool read_number(std::string_view text, Number& n) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be the number: "8x" and an empty text are refused.
    return error == std::errc{} && end == text.data() + text.size();
}

// id, parent, major:minor, root, mount point, options, optional fields...,
// "-", type, source, super options.
std::optional<mount_entry> entry_of(std::string_view line) {
    const std::vector<std::string_view> fields = fields_of(line);
    // Six fields stand before the optional ones, so the first place the "-" can have is index 6.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    // Type, source and super options must follow. "25 1 8:2 / / rw - ext4 /dev/sda2 rw" has 10
    // fields and its separator at 6, and 6 + 3 is still inside; without the last field it is
    // refused. So is a line with no "-", where separator has run to the end.
    if (separator + 3 >= fields.size()) return std::nullopt;
    mount_entry e;
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    if (!read_number(fields[0], e.id) || !read_number(fields[1], e.parent) || colon == std::string_view::npos ||
        !read_number(device.substr(0, colon), e.major) || !read_number(device.substr(colon + 1), e.minor))
        return std::nullopt;
    // Undone after the split, so that a space inside a name does not divide the field.
    e.mount_point = unescaped(fields[4]);
    e.type = unescaped(fields[separator + 1]);
    e.source = unescaped(fields[separator + 2]);
    return e;
}

// "/mnt/usb" gives "/mnt" and "/mnt" gives "/"; "/" gives itself, so in_folder has to leave the
// root out.
std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<mount_entry> mount_entries(std::string_view mountinfo) {
    std::vector<mount_entry> entries;
    for (std::size_t at = 0; at < mountinfo.size();) {
        const std::size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
        if (auto e = entry_of(mountinfo.substr(at, end - at))) entries.push_back(std::move(*e));
        at = end + 1;
    }
    return entries;
}

// Parses the whole text on each call.
std::optional<std::string> mount_source(std::string_view mountinfo, unsigned major, unsigned minor) {
    for (const mount_entry& e : mount_entries(mountinfo))
        if (e.major == major && e.minor == minor) return e.source;
    return std::nullopt;
}

// The index holds positions, not pointers, so it stays right when the table is copied or moved.
// Stacked mounts share a point, hence the multimap.
mount_table::mount_table(std::vector<mount_entry> entries) : entries_(std::move(entries)) {
    for (std::size_t i = 0; i < entries_.size(); ++i) by_point_.emplace(entries_[i].mount_point, i);
}

// Take mount 1 at "/", 2 at "/mnt" on 1, and 3 at "/mnt/usb" on 2: "/mnt/usb/x" gives 1, 2, 3.
// With a mount 4 at "/mnt" on 2, the walk stands on 4 when it comes to "/mnt/usb"; 3 has parent 2,
// so it is passed by and the chain is 1, 2, 4.
std::vector<const mount_entry*> mount_table::chain(std::string_view path) const {
    std::vector<const mount_entry*> mounts;
    // The namespace's root: a mount of "/" on no mount of this table.
    const auto [first, last] = by_point_.equal_range("/");
    for (auto it = first; it != last && mounts.empty(); ++it)
        if (by_id(entries_[it->second].parent) == nullptr) mounts.push_back(&entries_[it->second]);
    if (mounts.empty()) return mounts;
    // Each mount at the point on the one reached so far, as often as mounts are stacked there.
    const auto climb = [&](const std::string& point) {
        // At most one step for each entry, so parent ids that form a ring cannot keep the loop
        // running.
        for (std::size_t more = entries_.size(); more-- > 0;) {
            const auto [from, to] = by_point_.equal_range(point);
            auto on = from;
            while (on != to &&
                   (entries_[on->second].parent != mounts.back()->id || &entries_[on->second] == mounts.back()))
                ++on;
            if (on == to) return;
            mounts.push_back(&entries_[on->second]);
        }
    };
    // Mounts stacked on the root come before the first name of the path is looked at.
    climb("/");
    std::string point;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at) {
            point += '/';
            point += path.substr(at, end - at);
            // The point grows by whole names, so "/mnt2" does not meet a mount at "/mnt".
            if (by_point_.count(point) != 0) climb(point);
        }
        at = end + 1;
    }
    return mounts;
}

const mount_entry* mount_table::at(const std::string& path) const {
    if (by_point_.count(path) == 0) return nullptr;
    const std::vector<const mount_entry*> mounts = chain(path);
    // For a hidden mount the chain ends at another point, and the answer is null. The path must be
    // spelled as the entry has it: "/mnt/" is not found.
    return !mounts.empty() && mounts.back()->mount_point == path ? mounts.back() : nullptr;
}

// Null is an ordinary answer: chain knows the root mount by its parent not being in the table.
const mount_entry* mount_table::by_id(long id) const {
    for (const mount_entry& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

std::vector<const mount_entry*> mount_table::in_folder(const std::string& folder) const {
    std::vector<const mount_entry*> mounts;
    // Comparing addresses keeps the top mount of a stack and drops those beneath it, which have
    // the same mount point.
    for (const mount_entry& e : entries_)
        if (e.mount_point != "/" && parent_folder(e.mount_point) == folder && at(e.mount_point) == &e)
            mounts.push_back(&e);
    return mounts;
}

}  // namespace fprot
