#include "wine_host.hpp"

#include <unistd.h>

#include <cctype>

#include "shared/host_cases.hpp"

namespace e2e {

std::string wine_host::missing() const {
    if (::access("/usr/bin/wine", X_OK) != 0) return "Wine (/usr/bin/wine)";
    for (const char* name : {"CADENSAV.EXE", "CADNQ.EXE", "DRYRUNNR.EXE"})
        if (!exists(windows_program_path(name)))
            return windows_program_path(name) + " (scripts/build-windows makes it)";
    return "";
}

void wine_host::prepare() {
    for (const char* dir : {"c/work", "c/fprot", "c/tools"}) scratch.make_dir(dir);
    for (const char* name : {"CADENSAV.EXE", "CADNQ.EXE"}) copy_windows_program(name, "c/tools/" + std::string(name));
    copy_windows_program("DRYRUNNR.EXE", "c/fprot/F-PROT.EXE");
}

std::string wine_host::copy_windows_program(const std::string& name, const std::string& to) const {
    return scratch.write(to, read_file(windows_program_path(name)), 0755);
}

void wine_host::modify_scheduler() {
    std::string bytes = read_file(scratch / "c/tools/CADENSAV.EXE");
    bytes[bytes.size() / 2] ^= 0x01;
    scratch.write("c/tools/CADENSAV.EXE", bytes, 0755);
}

command wine_host::windows(const std::string& name, std::vector<std::string> args) const {
    command cmd;
    // Debian's Wine has no preloader to keep its fixed addresses free: the
    // heap, placed at random anywhere in the gigabyte above Wine's loader,
    // lies over the shared user data at 0x7ffe0000 in one start of some
    // thousand, and Wine fails ("failed to map the shared user data"). With
    // the address randomization off it lies right above the loader.
    cmd.program = "/usr/bin/setarch";
    cmd.args = {"--addr-no-randomize", "/usr/bin/wine", scratch / ("c/tools/" + name)};
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    cmd.cwd = scratch / "c/work";
    cmd.env
        .fixed_clock(clock)
        // The clock library would show Wine its own files' times shifted,
        // and Wine would then take its prefix for out of date.
        .set("NO_FAKE_STAT", "1")
        .set("WINEPREFIX", SUITE_WINE_PREFIX)
        .set("WINEDEBUG", "-all")
        .set("WINEDLLOVERRIDES", "mscoree,mshtml=")
        // Wine's console draws code page 437's box characters only in a UTF-8 locale.
        .set("LANG", "C.UTF-8")
        .unset("LC_ALL")
        .unset("DISPLAY")
        .unset("WAYLAND_DISPLAY");
    return cmd;
}

namespace {

// "cadensav" is CADENSAV.EXE.
std::string windows_name(const std::string& program) {
    std::string name;
    for (char c : program) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name + ".EXE";
}

// The words after "Command line received:", as the checkout program shows them.
std::vector<std::string> received_words(const std::string& err) {
    const std::string label = "Command line received:";
    const auto at = err.find(label);
    std::vector<std::string> words;
    if (at == std::string::npos) return words;
    const std::string line = err.substr(at + label.size(), err.find('\n', at) - at - label.size());
    std::size_t start = 0;
    while ((start = line.find_first_not_of(' ', start)) != std::string::npos) {
        const auto end = line.find(' ', start);
        words.push_back(line.substr(start, end - start));
        start = end;
    }
    return words;
}

}  // namespace

host_run wine_host::run(const std::string& program, std::vector<std::string> words) {
    host_run r{.result = run_piped(windows(windows_name(program), std::move(words)),
                                   {.input = std::to_string(answer) + "\n", .timeout = wine_timeout})};
    r.scanner_words = received_words(r.result.err);
    r.scanned = r.result.err.find("Command line received") != std::string::npos;
    return r;
}

std::unique_ptr<terminal> wine_host::scheduler_on_terminal(std::vector<std::string> words) {
    auto t = std::make_unique<terminal>(windows("CADENSAV.EXE", std::move(words)));
    if (t->wait_for_text("Errorlevel to return (0 to 255):", wine_timeout)) type(*t, std::to_string(answer) + "\r");
    return t;
}

// Wine's console takes the terminal's modes a while after it starts: keys
// typed before then would reach it through the terminal's line discipline
// (Enter as a line feed).
void wine_host::type(terminal& t, std::string_view keys) {
    ASSERT_TRUE(t.wait_until([&] { return (t.settings().c_lflag & ICANON) == 0; }, wine_timeout))
        << "Wine's console never took the terminal";
    t.send(keys);
}

namespace {
SUITE_SHARED_CASES_ON((host_kind{.name = "Windows",
                                 .make = [] { return std::make_unique<wine_host>(); },
                                 .required_when_set = "SUITE_REQUIRE_WINDOWS"}));
}  // namespace

}  // namespace e2e
