#include "cadensav/paths.hpp"

#include <utility>

#include "cadensav/texts.hpp"
#include "platform/dos.hpp"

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

// A path failure ends the run with a message screen and the full exit.
run_end path_failure_end(std::vector<std::string> lines) {
    return message_screen_end(exit_form::full, 202, std::move(lines));
}

step_end refuse_if_too_long(std::string_view path, std::string_view line) {
    if (!path_too_long(path)) return std::nullopt;
    return path_failure_end({std::string(line), texts::contact_line(texts::contact_indent)});
}

// A path word as a path with a drive: joined to the current directory unless
// its second character is ":", then upper-cased.
std::string path_from_word(std::string_view word, std::string_view current_directory) {
    if (word.size() >= 2 && word[1] == ':') return upper_case(word);
    return upper_case(join_to_directory(current_directory, word));
}

// The message screen that ends the run at a failed probe of this path.
run_end probe_failure_end(probe_failure failure, std::string_view path) {
    const path_parts parts = split_path(path);
    if (failure == probe_failure::no_such_drive)
        return path_failure_end(
            {texts::no_such_drive(parts.drive), texts::contact_line(texts::no_such_drive_contact_indent)});
    return path_failure_end({texts::directory_not_found(probe_directory(parts)), std::string(texts::check_line),
                             texts::contact_line(texts::contact_indent)});
}

// The probes of one resolution in their order: the mode they share and the
// current directory each leaves.
struct probe_sequence {
    path_prober probe;
    std::string current_directory;
    probe_mode mode = probe_mode::first;

    step_end look_at(std::string_view path) {
        const probe_answers answers = probe(path, mode == probe_mode::first);
        if (answers.drive_exists) current_directory = answers.current_directory;
        const probe_verdict verdict = judge_probe(mode, answers);
        mode = verdict.mode;
        if (verdict.failure == probe_failure::none) return std::nullopt;
        return probe_failure_end(verdict.failure, path);
    }
};

// The drive and its directory as a probe found them, put back when it ends.
class kept_place {
public:
    kept_place() : drive_(dos::current_drive()), directory_(dos::current_directory()) {}
    ~kept_place() {
        dos::select_drive(drive_);
        dos::change_directory(directory_);
    }
    kept_place(const kept_place&) = delete;
    kept_place& operator=(const kept_place&) = delete;

private:
    int drive_;
    std::string directory_;
};

// One scoped probe: selects the path's drive and tries its directory part and,
// when asked, the whole path as current directory, then puts back that drive's
// directory before it answers, whatever it found. The probed drive stays current.
probe_answers probe_path(std::string_view path, bool whole_path_asked) {
    const path_parts parts = split_path(path);
    const int drive = drive_number(parts.drive);
    if (drive >= 0) dos::select_drive(drive);
    if (drive < 0 || dos::current_drive() != drive) return {};

    probe_answers answers;
    answers.drive_exists = true;
    {
        const kept_place restore_point;
        answers.directory_part_entered = dos::change_directory(parts.drive + probe_directory(parts));
        answers.whole_path_entered = whole_path_asked && dos::change_directory(path);
    }
    answers.current_directory = dos::current_directory();
    return answers;
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------

path_parts split_path(std::string_view path) {
    const part_views whole = split_whole(skip_blanks(path).substr(0, split_look_limit));
    return {cut(whole.drive, drive_length), cut(whole.directory, max_directory_length), cut(whole.name, name_length),
            cut(whole.extension, extension_length)};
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

probe_verdict judge_probe(probe_mode before, const probe_answers& answers) {
    if (!answers.drive_exists) return {before, probe_failure::no_such_drive};
    const probe_outcome next = next_probe_mode(before, answers.directory_part_entered, answers.whole_path_entered);
    return {next.mode, next.directory_missing ? probe_failure::directory_missing : probe_failure::none};
}

outcome<resolved_paths> resolve_paths(const std::vector<std::string>& words, const command_line& line,
                                      const std::string& start_directory, std::string current_directory,
                                      path_prober probe) {
    resolved_paths paths;
    // A DOS may allow deeper folders than the scheduler can go back to; the
    // default log would lie there.
    if (start_directory.size() > max_start_directory_length)
        return path_failure_end({std::string(texts::log_path_too_long), texts::contact_line(texts::contact_indent)});
    probe_sequence probes{probe, std::move(current_directory)};

    // The scanner: its program file, or the directory it lies in.
    paths.scanner_path = path_from_word(word_at(words, 1), probes.current_directory);
    if (auto end = refuse_if_too_long(paths.scanner_path, texts::scanner_path_too_long)) return *end;
    probes.mode = probe_mode::first;
    if (auto end = probes.look_at(paths.scanner_path)) return *end;
    if (split_path(paths.scanner_path).name.empty() || probes.mode == probe_mode::folder) {
        append_backslash_unless_there(paths.scanner_path);
        paths.scanner_path += "F-PROT";
        if (auto end = refuse_if_too_long(paths.scanner_path, texts::scanner_path_too_long)) return *end;
    }

    // The log file: as typed, in the directory typed, or in the start directory.
    if (log_path_typed(line)) {
        paths.log_path = path_from_word(word_at(words, 2), probes.current_directory);
        if (auto end = refuse_if_too_long(paths.log_path, texts::log_path_too_long)) return *end;
        const path_parts typed = split_path(paths.log_path);
        if (typed.name.empty() && typed.directory != "\\" && !ends_with_backslash(paths.log_path)) {
            // A lone drive such as C: names that drive's root.
            paths.log_path += '\\';
            if (auto end = refuse_if_too_long(paths.log_path, texts::log_path_too_long)) return *end;
        }
        probes.mode = probe_mode::first;
        if (auto end = probes.look_at(paths.log_path)) return *end;
        if (split_path(paths.log_path).name.empty() || probes.mode == probe_mode::folder) {
            paths.log_path = default_log_name(paths.log_path, paths.scanner_path);
            if (auto end = refuse_if_too_long(paths.log_path, texts::log_path_too_long)) return *end;
        }
    } else {
        paths.log_path = default_log_name(start_directory, paths.scanner_path);
        if (auto end = refuse_if_too_long(paths.log_path, texts::log_path_too_long)) return *end;
    }
    paths.log_path = upper_case(paths.log_path);

    // Now a directory that cannot be entered is reported, log path first.
    if (auto end = probes.look_at(paths.log_path)) return *end;
    if (auto end = probes.look_at(paths.scanner_path)) return *end;
    return paths;
}

// ---- With the platform --------------------------------------------------------

outcome<resolved_paths> resolve_paths(const std::vector<std::string>& words, const command_line& line,
                                      const std::string& start_directory) {
    return resolve_paths(words, line, start_directory, dos::current_directory(), probe_path);
}

}  // namespace cadensav
