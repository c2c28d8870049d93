/*
 * Finds the source of a mount by walking the mountinfo text line by line and cutting each line
 * into fields. The first line whose device number matches and which holds a lone "-" field gives
 * the result, with its octal escapes undone.
 */
#include "fprot/mount_source.hpp"

#include <vector>

namespace fprot {
namespace {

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
        // A backslash without three octal digits after it stays as it is. "\040" gives 0 * 64 + 4
        // * 8 + 0 = 32, a space.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> mount_source(std::string_view mountinfo, unsigned major, unsigned minor) {
    const std::string device = std::to_string(major) + ":" + std::to_string(minor);
    for (std::size_t at = 0; at < mountinfo.size();) {
        const std::size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
        const std::vector<std::string_view> fields = fields_of(mountinfo.substr(at, end - at));
        // Moved on before the tests below, so that a skipped line cannot hold the loop in place.
        at = end + 1;
        // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
        if (fields.size() < 10 || fields[2] != device) continue;
        // The number of optional fields varies, so the "-" is searched for from the seventh field
        // on; the source stands two after it.
        for (std::size_t i = 6; i + 2 < fields.size(); ++i)
            if (fields[i] == "-") return unescaped(fields[i + 2]);
    }
    return std::nullopt;
}

}  // namespace fprot
