// The scheduler's command-line rules on any argument list: the checkout path
// lies in the own file's directory or is refused when that directory does not
// fit; the substitution changes word 1 alone and its undoing gives every word
// back; the usage echo and the scanner's argument vector hold the words they
// should, in order, "/COMMAND" last.
//
// Input: the words, separated by line ends; the first is the own file.
// "/COMMAND" is appended as the run driver does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadensav/command_line.hpp"
#include "cadensav/paths.hpp"
#include "fuzz/fuzz_check.hpp"
#include "schedule/interval.hpp"

namespace fuzz {
namespace {

using cadensav::command_line;

std::vector<std::string> words_of(std::string_view input) {
    std::vector<std::string> words;
    for (;;) {
        const std::size_t end = input.find('\n');
        words.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    words.emplace_back("/COMMAND");
    return words;
}

bool ends_with_separator(std::string_view text) { return !text.empty() && (text.back() == '\\' || text.back() == '/'); }

void check_checkout_path(const std::string& own_file) {
    const std::optional<std::string> path = cadensav::checkout_path_for(own_file);
    FUZZ_REQUIRE(path.has_value() == cadensav::directory_fits(own_file));
    if (!path) return;
    const cadensav::path_parts own = cadensav::split_path(own_file);
    FUZZ_REQUIRE(*path == own.drive + own.directory + "DRYRUNNR.EXE");
    FUZZ_REQUIRE(path->size() <= cadensav::max_path_length);
    // A program file's directory ends with its separator; then the checkout
    // program is looked for in that directory and no other.
    if (own.directory.empty() || ends_with_separator(own.directory)) {
        const cadensav::path_parts checkout = cadensav::split_path(*path);
        FUZZ_REQUIRE(checkout.drive == own.drive);
        FUZZ_REQUIRE(checkout.directory == own.directory);
        FUZZ_REQUIRE(checkout.name == "DRYRUNNR" && checkout.extension == ".EXE");
    }
}

bool is_interval_start(const std::vector<std::string>& words, std::size_t index) {
    if (index >= words.size()) return false;
    const std::string& w = words[index];
    return w.size() >= 2 && w[0] == '/' && (w[1] == 'D' || w[1] == 'd' || w[1] == 'T' || w[1] == 't');
}

bool begins_with_letter_form(const std::string& w) {
    if (w.empty()) return false;
    if (w[0] >= 'A' && w[0] <= 'Z') return true;
    return w[0] >= 'a' && w[0] <= 'z' && w.size() >= 2 && w[1] == ':';
}

void check_substitution(const std::vector<std::string>& typed, const std::string& checkout_path) {
    for (const bool found : {false, true}) {
        std::vector<std::string> words = typed;
        command_line line;
        line.checkout_path = checkout_path;
        cadensav::substitute_checkout(words, line, found);
        if (!found) {
            FUZZ_REQUIRE(words == typed);
            FUZZ_REQUIRE(!line.echo_inserted && line.typed_scanner_word.empty());
            continue;
        }
        FUZZ_REQUIRE(words.size() == typed.size());
        FUZZ_REQUIRE(words[1] == checkout_path);
        for (std::size_t i = 0; i < words.size(); ++i)
            if (i != 1) FUZZ_REQUIRE(words[i] == typed[i]);
        FUZZ_REQUIRE(line.typed_scanner_word == typed[1]);
        FUZZ_REQUIRE(line.echo_inserted == (!is_interval_start(typed, 3) && !begins_with_letter_form(typed[1])));

        // The echo: word 1, the typed word when inserted, then words 2 on.
        const std::vector<std::string> echo = cadensav::echo_words(words, line);
        std::vector<std::string> want{words[1]};
        if (line.echo_inserted) want.push_back(typed[1]);
        want.insert(want.end(), words.begin() + 2, words.end());
        FUZZ_REQUIRE(echo == want);
        FUZZ_REQUIRE(echo.back() == "/COMMAND");

        cadensav::restore_typed_scanner_word(words, line, true);
        FUZZ_REQUIRE(words == typed);
        FUZZ_REQUIRE(!line.echo_inserted);
    }
}

void check_layout(const std::vector<std::string>& words) {
    const bool help = words.size() <= 2 || words[1] == "?" || words[1] == "/H" || words[1] == "/h";
    FUZZ_REQUIRE(cadensav::is_help_request(words) == help);

    command_line line;
    cadensav::find_interval_position(words, line);
    const bool slash = words.size() > 2 && !words[2].empty() && words[2][0] == '/';
    FUZZ_REQUIRE(line.interval_position == (slash ? 2 : 3));
    const auto position = static_cast<std::size_t>(line.interval_position);

    const std::string interval = cadensav::interval_text(words, line);
    FUZZ_REQUIRE(interval == (position < words.size() ? cadensav::upper_case(words[position]) : ""));

    const std::vector<std::string> echo = cadensav::echo_words(words, line);
    FUZZ_REQUIRE(echo == std::vector<std::string>(words.begin() + 1, words.end()));

    // Entry 0 names the program; then the words behind the interval parameter.
    const std::vector<std::string> arguments = cadensav::build_scanner_arguments(words, line);
    FUZZ_REQUIRE(!arguments.empty() && arguments[0] == words[1]);
    const std::size_t rest = words.size() > position + 1 ? words.size() - position - 1 : 0;
    FUZZ_REQUIRE(arguments.size() == 1 + rest);
    for (std::size_t i = 1; i < arguments.size(); ++i) FUZZ_REQUIRE(arguments[i] == words[position + i]);
    // Whenever the run gets as far as the scanner, "/COMMAND" reaches it last.
    if (schedule::parse_interval_parameter(interval).failure == schedule::interval_failure::none) {
        FUZZ_REQUIRE(arguments.size() >= 2 && arguments.back() == "/COMMAND");
    }
}

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace fuzz;
    const std::vector<std::string> words = words_of(std::string_view(reinterpret_cast<const char*>(data), size));
    check_checkout_path(words[0]);
    check_layout(words);
    if (words.size() >= 2) {
        const std::optional<std::string> checkout = cadensav::checkout_path_for(words[0]);
        check_substitution(words, checkout.value_or(std::string()));
    }
    return 0;
}
