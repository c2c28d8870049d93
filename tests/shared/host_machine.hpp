// One machine a build of the programs runs on, as the tests every build shares
// see it. Each host lays out a scratch folder the same way: c/work (the start
// directory, where the default log F-PROT.!LG is), c/fprot (the scanner's
// folder) and c/tools (the programs). A test names the programs "cadensav" and
// "cadnq" and a scratch path as "c/fprot"; the host turns them into its own.
// A host joins the shared tables by implementing this and instantiating them
// (SUITE_SHARED_CASES_ON in host_cases.hpp).
#pragma once

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.hpp"

namespace e2e {

inline std::string in_capitals(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What one run of a program left, as every host can tell it.
struct host_run {
    run_result result;
    bool scanned = false;                      // the scanner was started
    std::vector<std::string> scanner_words{};  // the words it was started with, when it was
};

class host_machine {
public:
    virtual ~host_machine() = default;

    // What this host still lacks to run the programs ("" when nothing).
    virtual std::string missing() const = 0;
    // Lays out the scratch folder; called once, when nothing is missing.
    virtual void prepare() = 0;

    // A scratch path ("c/fprot") as the programs name it ("C:\FPROT").
    virtual std::string dos_name(const std::string& scratch_path) const = 0;
    // The same as the scheduler shows it in a message: in capitals.
    std::string shown_name(const std::string& scratch_path) const { return in_capitals(dos_name(scratch_path)); }
    // A word naming a device that takes no byte, and how the scheduler shows it.
    virtual std::string full_device() const = 0;
    // The scanner in c/fprot from now on ends with `code`.
    virtual void scanner_ends_with(int code) = 0;
    // The scanner, and whatever stands in its place, gone from c/fprot.
    virtual void remove_scanner() = 0;
    // The checkout program put beside the scheduler in c/tools.
    virtual void put_checkout_program_beside() = 0;
    // One byte of the scheduler's program file changed.
    virtual void modify_scheduler() = 0;

    // "cadensav" or "cadnq" with these words, run to its end with pipes.
    virtual host_run run(const std::string& program, std::vector<std::string> words) = 0;
    // The scheduler with these words on the 80x25 terminal, its scanner answered.
    virtual std::unique_ptr<terminal> scheduler_on_terminal(std::vector<std::string> words) = 0;
    // Types keys at a program on the terminal, once it takes them.
    virtual void type(terminal& t, std::string_view keys) = 0;
    // How long a look at a run or a screen may wait on this host.
    virtual std::chrono::milliseconds patience() const = 0;
    // Whether the console leaves the cursor where the program put it (Wine's
    // keeps its own idea of it after the last line written).
    virtual bool cursor_is_the_programs() const = 0;

    // The default log's host path.
    std::string log() const { return scratch / "c/work/F-PROT.!LG"; }
    // The scheduler with the scanner c/fprot and the default log.
    host_run scheduler(const std::string& interval) { return run("cadensav", {dos_name("c/fprot"), interval}); }

    scratch_dir scratch;
    std::string clock = default_clock;
};

// A host as a test parameter: its name, how to make it, and the environment
// variable that, when set, makes a missing host a failure instead of a skip.
struct host_kind {
    std::string name;
    std::function<std::unique_ptr<host_machine>()> make;
    std::string required_when_set{};
};
inline void PrintTo(const host_kind& kind, std::ostream* out) { *out << kind.name; }

}  // namespace e2e
