/*
 * Builds a scratch folder tree that stands for a PC's drives and starts the programs in it,
 * through pipes or on a terminal. prepare() has to come first, since it copies in the programs and
 * sets up the scanner that later calls replace, remove or count. Both ways of starting go through
 * program(), so they share one drive map, clock and working folder.
 */
#include "linux_host.hpp"

#include <cctype>

#include "shared/host_cases.hpp"

namespace e2e {

void lay_out_linux_machine(const scratch_dir& scratch) {
    for (const char* dir : {"c/work", "c/fprot", "c/keep", "c/tools", "d/keep", "records"}) scratch.make_dir(dir);
    set_mode(scratch / "records", 0777);
    for (const char* program : {"cadensav", "cadnq"}) copy_program(program, scratch / "c/tools", program);
}

void linux_host::prepare() {
    lay_out_linux_machine(scratch);
    scanner_ends_with(0);
}

// "c/fprot" gives "C:\FPROT"; a bare "c" gives "C:", which needs the backslash to name the root.
// An empty path throws at at(0).
std::string linux_host::dos_name(const std::string& scratch_path) const {
    std::string name;
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(scratch_path.at(0))));
    name += ':';
    for (char c : scratch_path.substr(1))
        name += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name.size() == 2 ? name + "\\" : name;
}

void linux_host::scanner_ends_with(int code) {
    fprot = make_fake_scanner(scratch / "c/fprot", scratch / "records", {.exit_code = code});
    answer = code;
}

void linux_host::remove_scanner() { remove_tree(scratch / "c/fprot/F-PROT"); }

void linux_host::put_checkout_program_beside() { copy_program("dryrunnr", scratch / "c/tools", "DRYRUNNR.EXE"); }

void linux_host::modify_scheduler() {
    // A byte of its text: the program still starts, and finds itself changed.
    const std::string path = scratch / "c/tools/cadensav";
    std::string bytes = read_file(path);
    const auto at = bytes.find("Please Wait.");
    // On failure this returns from here alone, before the index is used; the caller carries on
    // with the file unchanged.
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'p';
    write_file(path, bytes, 0755);
}

command linux_host::program(const std::string& name, std::vector<std::string> words) const {
    command cmd;
    cmd.program = scratch / ("c/tools/" + name);
    cmd.args = std::move(words);
    cmd.env.drives({{'C', scratch / "c"}, {'D', scratch / "d"}, {'E', "/dev"}}).fixed_clock(clock);
    cmd.cwd = scratch / "c/work";
    own_run_locks(cmd, scratch);
    return cmd;
}

host_run linux_host::run(const std::string& name, std::vector<std::string> words) {
    // The scanner's count may include earlier runs, so only a rise shows that this one scanned.
    const int runs_before = fprot ? fprot->runs() : 0;
    host_run r{.result = run_piped(program(name, std::move(words)), {.input = std::to_string(answer) + "\n"})};
    if (fprot && fprot->runs() > runs_before) {
        r.scanned = true;
        r.scanner_words = fprot->args();
    }
    // The checkout program leaves no record with the fake scanner, so its own message shows that
    // it ran; scanner_words is not filled then.
    if (r.result.err.find("Command line received") != std::string::npos) r.scanned = true;
    return r;
}

std::unique_ptr<terminal> linux_host::scheduler_on_terminal(std::vector<std::string> words) {
    return std::make_unique<terminal>(program("cadensav", std::move(words)));
}

namespace {
SUITE_SHARED_CASES_ON((host_kind{.name = "Linux", .make = [] { return std::make_unique<linux_host>(); }}));
}  // namespace

}  // namespace e2e
