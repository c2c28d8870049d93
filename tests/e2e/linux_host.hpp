// The Linux build as a host of the shared tests: drives C: and D: on scratch
// folders and E: on /dev, the programs in C:\TOOLS, the fake scanner in
// C:\FPROT, the clock fixed.
#pragma once

#include <optional>

#include "shared/host_machine.hpp"

namespace e2e {

// The folders every Linux test machine starts with, the programs copied in.
void lay_out_linux_machine(const scratch_dir& scratch);

class linux_host : public host_machine {
public:
    std::string missing() const override { return ""; }
    void prepare() override;
    std::string dos_name(const std::string& scratch_path) const override;
    std::string full_device() const override { return "E:\\FULL"; }
    void scanner_ends_with(int code) override;
    void remove_scanner() override;
    void put_checkout_program_beside() override;
    void modify_scheduler() override;
    host_run run(const std::string& program, std::vector<std::string> words) override;
    std::unique_ptr<terminal> scheduler_on_terminal(std::vector<std::string> words) override;
    void type(terminal& t, std::string_view keys) override { t.send(keys); }
    bool cursor_is_the_programs() const override { return true; }
    std::chrono::milliseconds patience() const override { return default_timeout; }

private:
    command program(const std::string& name, std::vector<std::string> words) const;
    std::optional<fake_scanner> fprot;
    int answer = 0;  // what the checkout program, when it stands in, is told to return
};

}  // namespace e2e
