// What a scan found, and the errorlevel that says it to the scheduler.
#pragma once

#include <string>
#include <string_view>

namespace fprot {

// Names the engine gives to heuristic and potentially-unwanted findings
// (Heuristics.*, PUA.*, and the alert for a file over the size limit) are
// suspicious; every other name is a virus.
enum class finding { virus, suspicious };
finding kind_of(std::string_view signature);

struct tally {
    long files = 0;                 // scanned, or found unchanged since a clean check
    long unchanged = 0;             // of those, the ones found unchanged and not read
    long viruses = 0;               // files with a virus
    long suspicious = 0;            // files with only a suspicious finding
    long errors = 0;                // what could not be scanned as asked
    long unreadable = 0;            // files and folders the running user may not read
    long not_whole = 0;             // files the engine did not scan whole (past a limit)
    long passed_over = 0;           // mount points the walk did not go into
    bool self_test_failed = false;  // engine or database missing, empty or damaged
    bool out_of_memory = false;
    bool ended = false;  // a termination request ended the scan
};

// 3 a virus (whatever else happened), 2 the self-test failed, 5 ended by a
// termination request, 7 out of memory, 1 not done as asked, 8 only
// suspicious findings, 0 nothing found. What the user may not read and what
// was not scanned whole are reported and counted, never a result by
// themselves: a user's scan covers what that user can read.
int errorlevel_of(const tally& t);

// One line of one shape, every count in it, thousands separated by commas:
// "Scanned 7,971 files: 1 infected, 0 suspicious, 0 errors; 1 not readable
// by this user, 2 not scanned whole.", the files found unchanged since their
// last check after the first count when there were any ("Scanned 7,971 files
// (7,900 unchanged since their last check): ..."), and the mount points passed
// over at the end when there were any ("..., 2 not scanned whole, 1 mount
// point passed over.").
std::string summary_line(const tally& t);

// 7971 as "7,971".
std::string with_thousands(long n);

}  // namespace fprot
