// The steps of the scheduler's run in their order, from the self-integrity
// check to the scan's outcome: how the run ends, which run() then shows and
// ends the process with. Apart from run() so that tests can drive the steps.
#pragma once

#include <string>
#include <vector>

#include "cadensav/exit_forms.hpp"
#include "cadensav/run_end.hpp"

namespace cadensav {

// words: the command words as texts, the program's own file first.
run_end run_steps(std::vector<std::string> words, const start_state& start);

}  // namespace cadensav
