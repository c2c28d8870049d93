// How a step of the scheduler's run ends it: what the run shows, then the exit
// form and the errorlevel. A step hands this back instead of ending the
// process; only the run itself shows the ending and ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadensav/exit_forms.hpp"

namespace cadensav {

// What the run shows before it ends.
enum class ending_screen {
    none,
    message_screen,  // error bar, lines, key prompt, key wait (standard error)
    usage_screen,    // the usage and help screens with lines[0] as message line
    output_line,     // lines[0] on standard output
};

struct run_end {
    int errorlevel = 0;
    exit_form form = exit_form::full;
    ending_screen screen = ending_screen::none;
    std::vector<std::string> lines;
    std::vector<std::string> echo_words;  // the usage screen's command line echo
};

run_end message_screen_end(exit_form form, int errorlevel, std::vector<std::string> lines);
run_end usage_screen_end(exit_form form, int errorlevel, std::string message_line, std::vector<std::string> echo_words);
// A line on standard output, then exit_routine with 0: the run had nothing to do.
run_end output_line_end(std::string_view line);
run_end scan_outcome_end(int errorlevel);

// A step's outcome: the result the run goes on with, or the end of the run.
template <class T>
class outcome {
public:
    outcome(T result) : result_(std::move(result)) {}
    outcome(run_end end) : end_(std::move(end)) {}

    bool ends_run() const { return end_.has_value(); }
    const run_end& end() const { return *end_; }
    const T& result() const { return *result_; }

private:
    std::optional<T> result_;
    std::optional<run_end> end_;
};

// The outcome of a step that has no result: nothing, or the end of the run.
using step_end = std::optional<run_end>;

}  // namespace cadensav
