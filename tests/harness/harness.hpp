// Everything an end-to-end test needs.
//
//   e2e::scratch_dir dir;
//   const std::string c = dir.make_dir("c");
//   const auto fprot = e2e::make_fake_scanner(dir.make_dir("c/fprot"), dir.make_dir("records"), {.exit_code = 3});
//   e2e::command cmd{.program = e2e::program_path("cadensav"), .args = {"C:\\FPROT", "/D-0"}, .cwd = c};
//   cmd.env.drives({{'C', c}});
//   EXPECT_EQ(e2e::run_piped(cmd).status, e2e::exited(3));        // pipes: status, out, err
//   e2e::terminal t(cmd);                                         // or 80x25 on a terminal
//   ASSERT_TRUE(t.wait_for_text("Press any key"));
//   t.send("x");
//   EXPECT_EQ(t.wait_for_exit(), e2e::exited(3));
#pragma once

#include "harness/environment.hpp"
#include "harness/fake_scanner.hpp"
#include "harness/fuse_mount.hpp"
#include "harness/process.hpp"
#include "harness/programs.hpp"
#include "harness/run_locks.hpp"
#include "harness/scratch.hpp"
#include "harness/system_log_sink.hpp"
#include "harness/terminal.hpp"
