/*
 * Works on DOS path text alone, without asking whether a drive or folder exists. split_drive takes
 * the drive off, resolve applies the remainder to a list of names, and directory_text turns such a
 * list back into text. The other functions need no such list: they take the path as text and
 * return new text.
 */
#include "platform/dos_path.hpp"

namespace dos::path {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The parameter is unsigned so that bytes from 0x80 up pass; as signed chars they would be
// negative and fail the first test.
bool is_name_character(unsigned char c) {
    return c >= 0x20 && c != '?' && c != '*' && c != ':' && c != '"' && c != '<' && c != '>' && c != '|';
}

}  // namespace

drive_and_rest split_drive(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = path[0];
        if (letter >= 'A' && letter <= 'Z') return {letter - 'A', path.substr(2)};
        if (letter >= 'a' && letter <= 'z') return {letter - 'a', path.substr(2)};
    }
    return {-1, path};
}

// With base {WORK}, "..\A\\B" gives {A, B}, while "\A" ignores base and gives {A}.
std::optional<std::vector<std::string>> resolve(const std::vector<std::string>& base, std::string_view rest) {
    std::vector<std::string> names;
    if (rest.empty() || !is_separator(rest.front())) names = base;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_separator(rest[i])) ++i;
        std::size_t end = i;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        // Reached when only separators were left, so "WORK\" means the same as "WORK".
        if (end == i) break;
        const std::string_view name = rest.substr(i, end - i);
        i = end;
        if (name == ".") continue;
        if (name == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        for (unsigned char c : name)
            if (!is_name_character(c)) return std::nullopt;
        names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> program_file_candidates(std::string_view dos_path) {
    // The colon ends the search too, and a dot in a folder name does not count as an extension:
    // "A.B\PROG" still gets three candidates.
    const std::size_t last_separator = dos_path.find_last_of("\\/:");
    const std::string_view name =
        last_separator == std::string_view::npos ? dos_path : dos_path.substr(last_separator + 1);
    const std::string path(dos_path);
    if (name.find('.') != std::string_view::npos) return {path};
    return {path, path + ".COM", path + ".EXE"};
}

std::string directory_text(int drive, const std::vector<std::string>& names) {
    std::string text;
    text += static_cast<char>('A' + drive);
    text += ":\\";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += '\\';
        text += names[i];
    }
    return text;
}

std::string with_backslashes(std::string_view path) {
    std::string text;
    for (const char c : path) {
        const bool separator = c == '\\' || c == '/';
        // Looks at the last character written, already a backslash, so mixed pairs such as "/\"
        // collapse too.
        if (separator && !text.empty() && text.back() == '\\') continue;
        text += separator ? '\\' : c;
    }
    return text;
}

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace dos::path
