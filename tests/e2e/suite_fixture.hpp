// The machine most end-to-end tests start from: drives C: and D: on scratch
// folders, the programs in C:\TOOLS, the start directory C:\WORK, a folder
// C:\FPROT for the scanner, D:\KEEP, and the clock fixed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/harness.hpp"

namespace e2e {

class suite_test : public ::testing::Test {
protected:
    suite_test() {
        for (const char* dir : {"c/work", "c/fprot", "c/keep", "c/tools", "d/keep", "records"}) scratch.make_dir(dir);
        set_mode(scratch / "records", 0777);
        for (const char* program : {"cadensav", "cadnq"}) copy_program(program, scratch / "c/tools", program);
    }

    // The fake scanner C:\FPROT\F-PROT, ending with the given code.
    fake_scanner scanner(int exit_code = 0, const std::string& folder = "c/fprot", const std::string& name = "F-PROT") {
        return make_fake_scanner(scratch / folder, scratch / "records", {.name = name, .exit_code = exit_code});
    }

    command program(const std::string& name, std::vector<std::string> args) {
        command cmd;
        cmd.program = scratch / ("c/tools/" + name);
        cmd.args = std::move(args);
        cmd.env.drives({{'C', scratch / "c"}, {'D', scratch / "d"}}).fixed_clock(clock);
        cmd.cwd = scratch / "c/work";
        return cmd;
    }

    run_result run(const std::string& name, std::vector<std::string> args, piped_options options = {}) {
        return run_piped(program(name, std::move(args)), options);
    }

    // The scheduler C:\TOOLS\CADENSAV with one byte of its text changed: its
    // self-check fails.
    void modify_scheduler() {
        const std::string path = scratch / "c/tools/cadensav";
        std::string bytes = read_file(path);
        const auto at = bytes.find("Please Wait.");
        ASSERT_NE(at, std::string::npos);
        bytes[at] = 'p';
        write_file(path, bytes, 0755);
    }

    // The default log: F-PROT.!LG in the start directory C:\WORK.
    std::string log() const { return scratch / "c/work/F-PROT.!LG"; }

    // The scheduler with the scanner C:\FPROT and the default log, at `when`.
    run_result scheduler_at(const std::string& when, const std::string& interval) {
        clock = when;
        return run("cadensav", {"C:\\FPROT", interval});
    }

    // The quick checker on the default log, at `when`.
    run_result quick_at(const std::string& when, const std::string& interval) {
        clock = when;
        return run("cadnq", {"C:\\WORK\\F-PROT.!LG", interval});
    }

    // A clean scan at `when` (a zero interval is always due); the stamped record.
    std::string stamp_at(const std::string& when) {
        const fake_scanner fprot = scanner(0);
        const run_result r = scheduler_at(when, "/D-0");
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(fprot.runs(), 1);
        const std::string record = read_file(log());
        EXPECT_EQ(record.size(), 20u);
        return record;
    }

    scratch_dir scratch;
    std::string clock = default_clock;
};

}  // namespace e2e
