// What the front end is asked to do, from the words the scheduler hands on:
// the scanner's own parameters, then "/COMMAND".
#pragma once

#include <string>
#include <vector>

namespace fprot {

struct request {
    std::vector<std::string> targets;  // DOS paths and drive letters, as given
    bool hard = false;                 // /HARD: every mapped drive
    bool list = false;                 // /LIST: every file scanned, not only the findings
    bool full = false;                 // /FULL: every file scanned, whatever the memory of clean files says
    std::string report;                // /REPORT=file: the DOS path of a report file, or empty
    std::string bad_word;              // the first /word that means nothing here
};

// words[0] names the program; "/COMMAND" is ignored wherever it stands.
// Switches are matched without regard to case; /REPORT= keeps its path as
// written (the last one given counts). "/REPORT=" with no path means nothing.
request read_request(const std::vector<std::string>& words);

}  // namespace fprot
