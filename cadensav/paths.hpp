// The scanner path and the log path: splitting a path into its parts, and
// turning the command line's path words into two complete upper-case paths
// whose drives and directories have been checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cadensav/command_line.hpp"
#include "cadensav/run_end.hpp"
#include "platform/dos_path.hpp"

namespace cadensav {

// ---- Pure rules ---------------------------------------------------------------

// The longest path the scheduler's buffers hold, the longest directory part,
// and the longest start directory it keeps to go back to.
inline constexpr std::size_t max_path_length = 79;
inline constexpr std::size_t max_directory_length = 65;
inline constexpr std::size_t max_start_directory_length = 78;

// A path cut into its four parts, each empty when absent.
struct path_parts {
    std::string drive;      // "C:", 2 characters
    std::string directory;  // "\FPROT\", at most 65 characters
    std::string name;       // "F-PROT", at most 8 characters
    std::string extension;  // ".EXE", at most 4 characters with the dot
};

// Leading blanks skipped, the first 80 characters after them looked at; longer
// parts cut without notice. A last element "." or ".." belongs to the directory.
path_parts split_path(std::string_view path);

// Letters a to z become A to Z; every other character stays as it is.
using dos::path::upper_case;

// True when split_path keeps the path's drive and directory parts whole: neither
// the 80-character limit nor the 65-character cut changes them.
bool directory_fits(std::string_view path);

// True when the path does not fit the buffers: longer than 79 characters, or a
// directory part longer than 65 (which split_path would cut, so that a probe
// would look at another directory than the one named).
bool path_too_long(std::string_view path);

// directory, a backslash (also when directory ends with one) and word.
std::string join_to_directory(std::string_view directory, std::string_view word);

// text, a backslash unless text already ends with one, the name part of
// scanner_path and ".!LG".
std::string default_log_name(std::string_view text, std::string_view scanner_path);

// The state of the probe sequence: a first probe passes over a missing directory
// part and tells a directory from anything else; later probes report it.
enum class probe_mode { first, file, folder };

struct probe_outcome {
    probe_mode mode;         // the mode after the probe
    bool directory_missing;  // the probe reports the directory part as missing
};

// One probe's effect on the mode. directory_part_entered: the drive and directory
// part could be made current; whole_path_entered: so could the whole path. When
// directory_missing is set the mode is left as it was (the run ends).
probe_outcome next_probe_mode(probe_mode before, bool directory_part_entered, bool whole_path_entered);

// The directory part a probe enters first (after the drive part), without its
// closing separator unless it is that separator alone: \FPROT\ gives \FPROT,
// \ stays \.
std::string probe_directory(const path_parts& parts);

// The drive number (A = 0) a drive part names, or -1 when its first character
// is no letter A to Z (or it is empty).
int drive_number(std::string_view drive_part);

// What a probe of a path learned: whether its drive exists, whether its drive
// and directory part, then the whole path, could be made current, and the
// current directory once the probe has put back what it changed (the probed
// drive stays current, so a word without a drive is joined to its directory).
struct probe_answers {
    bool drive_exists = false;
    bool directory_part_entered = false;
    bool whole_path_entered = false;
    std::string current_directory;
};

enum class probe_failure { none, no_such_drive, directory_missing };

struct probe_verdict {
    probe_mode mode;  // the mode after the probe
    probe_failure failure;
};

// One probe's answers judged in the mode before it: a missing drive is
// reported in every mode, a missing directory part only after the first probe.
probe_verdict judge_probe(probe_mode before, const probe_answers& answers);

// Asks the machine about a path (probe_path, or a table in a test). Whether
// the whole path can be made current is asked only when whole_path_asked: of
// a first probe, the only one that answer decides anything for.
using path_prober = probe_answers (*)(std::string_view path, bool whole_path_asked);

struct resolved_paths {
    std::string scanner_path;  // upper case, with drive letter, at most 79 characters
    std::string log_path;      // upper case, with drive letter, at most 79 characters
};

// The path rules: the scanner path from word 1, the log path from word 2 when
// the command line names it (log_path_typed), otherwise the default log name in start_directory.
// Words without a drive are joined to current_directory (the current drive's
// directory at the call, then as each probe leaves it). Every drive and
// directory named is probed; a missing one, or a path (the start directory
// included) too long for the buffers, ends the run with errorlevel 202.
outcome<resolved_paths> resolve_paths(const std::vector<std::string>& words, const command_line& line,
                                      const std::string& start_directory, std::string current_directory,
                                      path_prober probe);

// ---- With the platform --------------------------------------------------------

// The path rules over the machine's own probes (each one scoped: it puts back
// the directory it changed before it answers), from the current directory.
outcome<resolved_paths> resolve_paths(const std::vector<std::string>& words, const command_line& line,
                                      const std::string& start_directory);

}  // namespace cadensav
