#include "cadensav/paths.hpp"

#include <initializer_list>

#include "cadensav/run_state.hpp"
#include "cadensav/texts.hpp"
#include "platform/dos.hpp"
#include "screens/screen_kit.hpp"

namespace cadensav {
namespace {

constexpr std::size_t split_look_limit = 80;
constexpr std::size_t drive_length = 2;
constexpr std::size_t name_length = 8;
constexpr std::size_t extension_length = 4;

// The parts of a path exactly as they stand in it, nothing cut.
struct part_views {
    std::string_view drive;
    std::string_view directory;
    std::string_view name;
    std::string_view extension;
};

std::string_view skip_blanks(std::string_view path) {
    while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
    return path;
}

part_views split_whole(std::string_view path) {
    part_views parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, drive_length);
        path.remove_prefix(drive_length);
    }
    const std::size_t separator = path.find_last_of("\\/");
    const std::string_view last = separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (last == "." || last == "..") {
        parts.directory = path;
        return parts;
    }
    parts.directory = path.substr(0, path.size() - last.size());
    const std::size_t dot = last.rfind('.');
    parts.name = last.substr(0, dot);
    if (dot != std::string_view::npos) parts.extension = last.substr(dot);
    return parts;
}

std::string cut(std::string_view part, std::size_t length) { return std::string(part.substr(0, length)); }

bool ends_with_backslash(std::string_view text) { return !text.empty() && text.back() == '\\'; }

void append_backslash_unless_there(std::string& text) {
    if (!ends_with_backslash(text)) text += '\\';
}

// Ends the run at a path failure: message screen, then the full exit.
[[noreturn]] void refuse_path(std::initializer_list<std::string_view> lines) {
    screens::show_message_screen(lines, exit_routine, 202);
    exit_routine(202);  // not reached: the ending does not return
}

void refuse_if_too_long(std::string_view path, std::string_view line) {
    if (path_too_long(path)) refuse_path({line, texts::contact_line(texts::contact_indent)});
}

// A path word as a path with a drive: joined to the current directory unless
// its second character is ":", then upper-cased.
std::string path_from_word(std::string_view word) {
    if (word.size() >= 2 && word[1] == ':') return upper_case(word);
    return upper_case(join_to_current_directory(word));
}

void probe_and_restore(std::string_view path, probe_state& state) {
    probe_path(path, state);
    restore_probe_point(state);
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------

path_parts split_path(std::string_view path) {
    const part_views whole = split_whole(skip_blanks(path).substr(0, split_look_limit));
    return {cut(whole.drive, drive_length), cut(whole.directory, max_directory_length), cut(whole.name, name_length),
            cut(whole.extension, extension_length)};
}

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool directory_fits(std::string_view path) {
    const part_views whole = split_whole(skip_blanks(path));
    const path_parts parts = split_path(path);
    return parts.drive == whole.drive && parts.directory == whole.directory;
}

bool path_too_long(std::string_view path) { return path.size() > max_path_length || !directory_fits(path); }

std::string join_to_directory(std::string_view directory, std::string_view word) {
    std::string joined(directory);
    joined += '\\';
    joined += word;
    return joined;
}

std::string default_log_name(std::string_view text, std::string_view scanner_path) {
    std::string name(text);
    append_backslash_unless_there(name);
    name += split_path(scanner_path).name;
    name += ".!LG";
    return name;
}

probe_outcome next_probe_mode(probe_mode before, bool directory_part_entered, bool whole_path_entered) {
    if (!directory_part_entered && before != probe_mode::first) return {before, true};
    if (!whole_path_entered && before == probe_mode::first) return {probe_mode::file, false};
    return {probe_mode::folder, false};
}

std::string probe_directory(const path_parts& parts) {
    std::string directory = parts.directory;
    if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/')) {
        directory.pop_back();
    }
    return directory;
}

int drive_number(std::string_view drive_part) {
    if (drive_part.empty() || drive_part[0] < 'A' || drive_part[0] > 'Z') return -1;
    return drive_part[0] - 'A';
}

// ---- With the platform --------------------------------------------------------

std::string join_to_current_directory(std::string_view word) {
    return join_to_directory(dos::current_directory(), word);
}

void probe_path(std::string_view path, probe_state& state) {
    const path_parts parts = split_path(path);
    const std::string directory = probe_directory(parts);

    const int drive = drive_number(parts.drive);
    if (drive >= 0) dos::select_drive(drive);
    if (drive < 0 || dos::current_drive() != drive) {
        refuse_path({texts::no_such_drive(parts.drive), texts::contact_line(texts::no_such_drive_contact_indent)});
    }

    state.restore_point = {dos::current_drive(), dos::current_directory()};

    const bool directory_part_entered = dos::change_directory(parts.drive + directory);
    if (!directory_part_entered && next_probe_mode(state.mode, false, false).directory_missing) {
        refuse_path(
            {texts::directory_not_found(directory), texts::check_line, texts::contact_line(texts::contact_indent)});
    }
    const bool whole_path_entered = dos::change_directory(path);
    state.mode = next_probe_mode(state.mode, directory_part_entered, whole_path_entered).mode;
}

void restore_probe_point(const probe_state& state) {
    dos::select_drive(state.restore_point.drive);
    dos::change_directory(state.restore_point.directory);
}

resolved_paths resolve_paths(const std::vector<std::string>& words, const command_line& line,
                             const std::string& start_directory) {
    resolved_paths paths;
    probe_state state;

    // The scanner: its program file, or the directory it lies in.
    paths.scanner_path = path_from_word(word_at(words, 1));
    refuse_if_too_long(paths.scanner_path, texts::scanner_path_too_long);
    state.mode = probe_mode::first;
    probe_and_restore(paths.scanner_path, state);
    if (split_path(paths.scanner_path).name.empty() || state.mode == probe_mode::folder) {
        append_backslash_unless_there(paths.scanner_path);
        paths.scanner_path += "F-PROT";
        refuse_if_too_long(paths.scanner_path, texts::scanner_path_too_long);
    }

    // The log file: as typed, in the directory typed, or in the start directory.
    if (line.interval_position == 3) {
        paths.log_path = path_from_word(word_at(words, 2));
        refuse_if_too_long(paths.log_path, texts::log_path_too_long);
        const path_parts typed = split_path(paths.log_path);
        if (typed.name.empty() && typed.directory != "\\" && !ends_with_backslash(paths.log_path)) {
            // A lone drive such as C: names that drive's root.
            paths.log_path += '\\';
            refuse_if_too_long(paths.log_path, texts::log_path_too_long);
        }
        state.mode = probe_mode::first;
        probe_and_restore(paths.log_path, state);
        if (split_path(paths.log_path).name.empty() || state.mode == probe_mode::folder) {
            paths.log_path = default_log_name(paths.log_path, paths.scanner_path);
            refuse_if_too_long(paths.log_path, texts::log_path_too_long);
        }
    } else {
        paths.log_path = default_log_name(start_directory, paths.scanner_path);
        refuse_if_too_long(paths.log_path, texts::log_path_too_long);
    }
    paths.log_path = upper_case(paths.log_path);

    // Now a directory that cannot be entered is reported, log path first.
    probe_and_restore(paths.log_path, state);
    probe_and_restore(paths.scanner_path, state);
    return paths;
}

}  // namespace cadensav
