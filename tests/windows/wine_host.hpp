// The Windows build as a host of the shared tests: its programs under Wine in
// a scratch folder seen through Wine's drive Z: (the host's root), with the
// checkout program as the scanner C:\...\FPROT\F-PROT.EXE, answering on its
// standard input or at the terminal with the errorlevel it is to return.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "shared/host_machine.hpp"

namespace e2e {

// Host path of a Windows program: "CADENSAV.EXE", "CADNQ.EXE", "DRYRUNNR.EXE".
inline std::string windows_program_path(const std::string& name) {
    return std::string(SUITE_WINDOWS_BIN_DIR) + "/" + name;
}

// A host path as the Windows programs see it under Wine: on drive Z:.
inline std::string dos_path(const std::string& host_path) {
    std::string path = "Z:" + host_path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Wine's start, the first in a prefix above all, takes longer than a program's own.
inline constexpr std::chrono::milliseconds wine_timeout{20'000};

class wine_host : public host_machine {
public:
    std::string missing() const override;
    void prepare() override;
    std::string dos_name(const std::string& scratch_path) const override { return dos_path(scratch / scratch_path); }
    std::string full_device() const override { return "Z:\\dev\\full"; }
    void scanner_ends_with(int code) override { answer = code; }
    void remove_scanner() override { remove_tree(scratch / "c/fprot/F-PROT.EXE"); }
    void put_checkout_program_beside() override { copy_windows_program("DRYRUNNR.EXE", "c/tools/DRYRUNNR.EXE"); }
    void modify_scheduler() override;
    host_run run(const std::string& program, std::vector<std::string> words) override;
    std::unique_ptr<terminal> scheduler_on_terminal(std::vector<std::string> words) override;
    void type(terminal& t, std::string_view keys) override;
    bool cursor_is_the_programs() const override { return false; }
    std::chrono::milliseconds patience() const override { return wine_timeout; }

    std::string copy_windows_program(const std::string& name, const std::string& to) const;
    // A Windows program of c/tools ("CADENSAV.EXE") under Wine, started in c/work, at `clock`.
    command windows(const std::string& name, std::vector<std::string> args) const;
    // The scheduler with the scanner folder c/fprot and the default log.
    command scheduler_command(const std::string& interval) const {
        return windows("CADENSAV.EXE", {dos_path(scratch / "c/fprot"), interval});
    }
    // Runs with the errorlevel the checkout program is to return typed as its line.
    run_result scheduler_answered(const std::string& interval, int scan_result) const {
        return run_piped(scheduler_command(interval),
                         {.input = std::to_string(scan_result) + "\n", .timeout = wine_timeout});
    }

private:
    int answer = 0;
};

}  // namespace e2e
