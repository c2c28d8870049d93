/*
 * Packs each way of ending into a run_end value, filling just the fields its ending screen reads;
 * nothing is shown here.
 */
#include "cadensav/run_end.hpp"

namespace cadensav {

run_end message_screen_end(exit_form form, int errorlevel, std::vector<std::string> lines) {
    return {errorlevel, form, ending_screen::message_screen, std::move(lines), {}};
}

run_end usage_screen_end(exit_form form, int errorlevel, std::string message_line,
                         std::vector<std::string> echo_words) {
    // Exactly one line, even if empty: show_ending reads lines[0] unchecked.
    return {errorlevel, form, ending_screen::usage_screen, {std::move(message_line)}, std::move(echo_words)};
}

run_end output_line_end(std::string_view line) {
    return {0, exit_form::full, ending_screen::output_line, {std::string(line)}, {}};
}

// Lines can stay empty because show_ending returns on none before reading them.
run_end scan_outcome_end(int errorlevel) { return {errorlevel, exit_form::after_scan, ending_screen::none, {}, {}}; }

}  // namespace cadensav
