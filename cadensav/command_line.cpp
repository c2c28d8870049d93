/*
 * The run's steps share the word list and one command_line. The substitution may swap word 1 for
 * the checkout program's path, keeping the typed word so that the undo can put it back.
 * find_interval_position sets the index from which the interval text and the scanner's words are
 * taken, so it must run before either is asked for. The pure rules get the result of the file
 * search as a flag; the steps around them do the search.
 */
#include "cadensav/command_line.hpp"

#include <cstddef>
#include <string_view>

#include "cadensav/paths.hpp"
#include "platform/dos.hpp"

namespace cadensav {
namespace {

constexpr std::string_view checkout_name = "DRYRUNNR.EXE";
// The other spelling a user copies it as. Only these two are looked for, by
// name, so that a program folder of thousands of files is not read through at
// every run.
constexpr std::string_view checkout_name_lower = "dryrunnr.exe";

bool checkout_program_there(const std::string& checkout_path) {
    if (checkout_path.empty()) return false;
    if (dos::find_first(checkout_path, dos::name_match::exact) == dos::find_result::found) return true;
    // The path ends in checkout_name, as checkout_path_for built it, so cutting that many
    // characters leaves drive and directory: C:\AV\DRYRUNNR.EXE becomes C:\AV\dryrunnr.exe.
    std::string lower = checkout_path.substr(0, checkout_path.size() - checkout_name.size());
    lower += checkout_name_lower;
    return dos::find_first(lower, dos::name_match::exact) == dos::find_result::found;
}

bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

// An interval parameter in word 3 means word 2 was a log path word.
bool is_interval_start(std::string_view word) {
    if (word.size() < 2 || word[0] != '/') return false;
    const char letter = word[1];
    return letter == 'D' || letter == 'd' || letter == 'T' || letter == 't';
}

// Word 1 beginning with an upper-case letter, or with a lower-case letter and
// a colon after it.
bool begins_with_letter_form(std::string_view word) {
    if (word.empty()) return false;
    if (is_upper_letter(word[0])) return true;
    return is_lower_letter(word[0]) && word.size() >= 2 && word[1] == ':';
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------

std::string_view word_at(const std::vector<std::string>& words, std::size_t index) {
    return index < words.size() ? std::string_view(words[index]) : std::string_view();
}

std::optional<std::string> checkout_path_for(const std::string& own_file) {
    if (!directory_fits(own_file)) return std::nullopt;
    const path_parts parts = split_path(own_file);
    return parts.drive + parts.directory + std::string(checkout_name);
}

void substitute_checkout(std::vector<std::string>& words, command_line& line, bool found) {
    if (!found || words.size() < 2) return;
    line.typed_scanner_word = words[1];
    // In "F-PROT C:\LOG /D7" word 3 is /D7, so nothing is inserted. In "F-PROT /D7" word 3 is the
    // appended /COMMAND, whose C is no interval letter, so the flag becomes true.
    line.echo_inserted = !is_interval_start(word_at(words, 3));
    if (begins_with_letter_form(words[1])) line.echo_inserted = false;
    // Comes last, because the tests above need the word as typed.
    words[1] = line.checkout_path;
}

void restore_typed_scanner_word(std::vector<std::string>& words, command_line& line, bool found) {
    if (!found || words.size() < 2) return;
    line.echo_inserted = false;
    words[1] = line.typed_scanner_word;
}

// ---- The run's steps ----------------------------------------------------------

void apply_checkout_substitution(std::vector<std::string>& words, command_line& line) {
    const std::optional<std::string> path = checkout_path_for(std::string(word_at(words, 0)));
    // An empty path makes the search answer no, which leaves word 1 as typed.
    line.checkout_path = path.value_or(std::string());
    substitute_checkout(words, line, checkout_program_there(line.checkout_path));
}

bool is_help_request(const std::vector<std::string>& words) {
    if (words.size() <= 2) return true;  // nothing typed but the appended word
    // This reads word 1 as it stands: once the substitution has replaced it, a typed "?" no longer
    // matches.
    const std::string_view first = words[1];
    return first == "?" || first == "/H" || first == "/h";
}

void find_interval_position(const std::vector<std::string>& words, command_line& line) {
    const std::string_view second = word_at(words, 2);
    // With only a scanner typed, word 2 is the appended /COMMAND, which also gives 2.
    line.interval_position = !second.empty() && second[0] == '/' ? 2 : 3;
}

std::string interval_text(const std::vector<std::string>& words, const command_line& line) {
    if (line.interval_position < 0) return std::string();
    return upper_case(word_at(words, static_cast<std::size_t>(line.interval_position)));
}

void undo_checkout_substitution(std::vector<std::string>& words, command_line& line) {
    restore_typed_scanner_word(words, line, checkout_program_there(line.checkout_path));
}

std::vector<std::string> echo_words(const std::vector<std::string>& words, const command_line& line) {
    std::vector<std::string> echo;
    if (words.size() < 2) return echo;
    echo.push_back(words[1]);
    if (line.echo_inserted) echo.push_back(line.typed_scanner_word);
    // The size test above keeps begin() + 2 within the list; with exactly two words the range is
    // empty.
    echo.insert(echo.end(), words.begin() + 2, words.end());
    return echo;
}

std::vector<std::string> build_scanner_arguments(const std::vector<std::string>& words, const command_line& line) {
    return dos::texts_of(build_scanner_words(words, line, {}));
}

std::vector<dos::word> build_scanner_words(const std::vector<std::string>& words, const command_line& line,
                                           const std::vector<dos::word>& command_words) {
    std::vector<dos::word> scanner_words;
    scanner_words.reserve(words.size());
    scanner_words.push_back(dos::word{std::string(word_at(words, 1))});
    // At the initial position 0 this would start at word 1 and repeat the scanner. At position 2,
    // the typed words F-PROT /D7 /X give F-PROT, /X, /COMMAND.
    for (std::size_t i = static_cast<std::size_t>(line.interval_position) + 1; i < words.size(); ++i) {
        dos::word w{words[i]};
        // Both lists share one index; a word past the end of command_words goes without a typed
        // form.
        if (i < command_words.size()) w.typed = command_words[i].typed;
        scanner_words.push_back(std::move(w));
    }
    return scanner_words;
}

}  // namespace cadensav
