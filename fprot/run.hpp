// The F-PROT front end's run: scans the DOS paths and drives its words name
// with ClamAV, from the first line, which names the database, to the
// summary, and answers with F-PROT's errorlevels, for the scheduler's panels.
// Its steps, in their order: the report opened (a report that cannot be
// written said first), a word that means nothing here refused; the engine
// chosen and the first line; the memory of clean files opened; the targets
// found, counted for the progress line and walked, each file passed over as
// unchanged or handed to the engine; the engine's end; the memory folded in,
// the metrics file written; the closing lines.
#pragma once

#include <string>
#include <vector>

#include "fprot/settings.hpp"

namespace fprot {

// words: the command words as texts, the program's own file first. The
// errorlevel the run ends with; nothing here ends the process.
int run_scan(const std::vector<std::string>& words, settings s);

}  // namespace fprot
