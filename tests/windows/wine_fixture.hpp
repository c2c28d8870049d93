// The machine the Windows tests start from: the Windows build's programs
// under Wine, in a scratch folder seen through Wine's drive Z: (the host's
// root), with the checkout program as the scanner C:\...\FPROT\F-PROT.EXE.
// The folders: c/work (the start directory), c/fprot, c/tools (the programs).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness/harness.hpp"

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

class wine_test : public ::testing::Test {
protected:
    void SetUp() override {
        const bool required = std::getenv("SUITE_REQUIRE_WINDOWS") != nullptr;
        std::string missing;
        if (::access("/usr/bin/wine", X_OK) != 0) missing = "Wine (/usr/bin/wine)";
        for (const char* name : {"CADENSAV.EXE", "CADNQ.EXE", "DRYRUNNR.EXE"})
            if (missing.empty() && !exists(windows_program_path(name)))
                missing = windows_program_path(name) + " (scripts/build-windows makes it)";
        if (!missing.empty()) {
            if (required) FAIL() << "the Windows tests need " << missing;
            GTEST_SKIP() << "the Windows tests need " << missing;
        }
        for (const char* dir : {"c/work", "c/fprot", "c/tools"}) scratch.make_dir(dir);
        for (const char* name : {"CADENSAV.EXE", "CADNQ.EXE"}) copy_windows_program(name, "c/tools/" + std::string(name));
        copy_windows_program("DRYRUNNR.EXE", "c/fprot/F-PROT.EXE");
    }

    std::string copy_windows_program(const std::string& name, const std::string& to) {
        return scratch.write(to, read_file(windows_program_path(name)), 0755);
    }

    // A Windows program of c/tools under Wine, started in c/work, at `clock`.
    command windows(const std::string& name, std::vector<std::string> args) {
        command cmd;
        cmd.program = "/usr/bin/wine";
        cmd.args = {scratch / ("c/tools/" + name)};
        cmd.args.insert(cmd.args.end(), args.begin(), args.end());
        cmd.cwd = scratch / "c/work";
        cmd.env.fixed_clock(clock)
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

    // The scheduler with the scanner folder c/fprot and the default log.
    command scheduler(const std::string& interval) {
        return windows("CADENSAV.EXE", {dos_path(scratch / "c/fprot"), interval});
    }

    // Runs with the errorlevel the checkout program is to return typed as its line.
    run_result scheduler_answered(const std::string& interval, int scan_result) {
        return run_piped(scheduler(interval), {.input = std::to_string(scan_result) + "\n", .timeout = wine_timeout});
    }

    // The default log: F-PROT.!LG in the start directory.
    std::string log() const { return scratch / "c/work/F-PROT.!LG"; }

    scratch_dir scratch;
    std::string clock = default_clock;
};

}  // namespace e2e
