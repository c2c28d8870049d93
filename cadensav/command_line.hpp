// The scheduler's command line: the checkout substitution, the help request,
// where the interval parameter stands, the words the usage screen echoes and the
// scanner's argument vector.
//
// words is the argument list as the run keeps it: word 0 the program's own
// file, the typed words, and "/COMMAND" appended as the last word, so that word
// 1 always exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.hpp"

namespace cadensav {

struct command_line {
    int interval_position = 0;       // 2 or 3: index of the interval parameter
    std::string checkout_path;       // own drive and directory + "DRYRUNNR.EXE"
    std::string typed_scanner_word;  // word 1 as typed, kept by the substitution
    bool echo_inserted = false;      // the usage echo puts typed_scanner_word after word 1
};

// ---- Pure rules ---------------------------------------------------------------

// The word at index, or an empty text when there is none.
std::string_view word_at(const std::vector<std::string>& words, std::size_t index);

// The own file's drive and directory followed by "DRYRUNNR.EXE". Nothing when
// the own file's directory does not fit the path buffers, so that no other
// directory's checkout program can be taken for the one beside the scheduler.
std::optional<std::string> checkout_path_for(const std::string& own_file);

// The substitution once the checkout program has been looked for: when found,
// keeps word 1 as typed_scanner_word, decides echo_inserted and puts
// checkout_path in word 1; otherwise changes nothing.
void substitute_checkout(std::vector<std::string>& words, command_line& line, bool found);

// Undoing it: when found, echo_inserted false and typed_scanner_word back as
// word 1; otherwise nothing.
void restore_typed_scanner_word(std::vector<std::string>& words, command_line& line, bool found);

// ---- The run's steps ----------------------------------------------------------

// The checkout substitution: runs the checkout program DRYRUNNR.EXE instead
// of the scanner when it lies beside the scheduler (a normal file: hidden and
// system ones do not count).
void apply_checkout_substitution(std::vector<std::string>& words, command_line& line);

// The help request: no typed words, or word 1 exactly "?", "/H" or "/h".
bool is_help_request(const std::vector<std::string>& words);

// The interval position: 2 when word 2 begins with "/", otherwise 3.
void find_interval_position(const std::vector<std::string>& words, command_line& line);

// Whether the command line names the log file: word 2 is the log path when
// the interval parameter stands third.
inline bool log_path_typed(const command_line& line) { return line.interval_position == 3; }

// The word at interval_position, upper-cased: what the interval parser reads.
std::string interval_text(const std::vector<std::string>& words, const command_line& line);

// Before the usage screen for an interval parameter without "/", D or T, or
// "-": puts the typed scanner word back if the checkout program is still there.
void undo_checkout_substitution(std::vector<std::string>& words, command_line& line);

// The words the usage screen writes after the program name, each after a blank.
std::vector<std::string> echo_words(const std::vector<std::string>& words, const command_line& line);

// The scanner's argument vector: entry 0 is word 1 (it names the program and
// is not handed to it), then the words after the interval parameter,
// "/COMMAND" last.
std::vector<std::string> build_scanner_arguments(const std::vector<std::string>& words, const command_line& line);

// The same words for starting the scanner: each one the user typed (in
// command_words at its own index) goes with its typed form, so that the
// scanner gets its parameters exactly as typed; entry 0 and "/COMMAND" are
// the scheduler's own.
std::vector<dos::word> build_scanner_words(const std::vector<std::string>& words, const command_line& line,
                                           const std::vector<dos::word>& command_words);

}  // namespace cadensav
