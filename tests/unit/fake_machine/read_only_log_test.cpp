// A log that was read-only before the run: its attribute cleared for the
// read, put back after the stamp, and when the put-back fails, the message
// that says so and the exit-time list that tries once more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadensav/launch.hpp"
#include "cadensav/log_file.hpp"
#include "cadensav/texts.hpp"
#include "harness/case_names.hpp"
#include "platform/fake/machine.hpp"
#include "schedule/due_verdict.hpp"
#include "schedule/log_record.hpp"
#include "screens/screen_kit.hpp"

namespace {

using dos::fake::call;

constexpr const char* log_path = "C:\\WORK\\F-PROT.!LG";
constexpr std::uint32_t read_only_log = dos::fake::read_only | dos::fake::archive;
const std::string old_record = "OLD RECORD, TWENTY B";

class ReadOnlyLog : public ::testing::Test {
protected:
    void SetUp() override {
        dos::fake::reset();
        dos::fake::make_folder("C:\\WORK");
        dos::fake::put_file(log_path, old_record, read_only_log);
    }
    void TearDown() override { dos::fake::run_exit_list(); }

    // The log read as the run reads it: the attribute cleared, the old record read.
    cadensav::log_file read_log() {
        const auto reading = cadensav::read_log_record(log_path, true);
        EXPECT_FALSE(reading.ends_run());
        EXPECT_EQ(std::string(reading.result().record.begin(), reading.result().record.end()), old_record);
        EXPECT_EQ(dos::fake::file_at(log_path)->attributes, read_only_log & ~dos::fake::read_only);
        return reading.result().file;
    }
};

struct put_back_case {
    const char* name;
    int indent;
    const char* line;
};

const put_back_case put_back_cases[] = {
    {"after a clean scan", cadensav::texts::reset_after_clean_scan_indent,
     "                        Cannot reset Log File to read_only.\n"},
    {"over an alarm panel", cadensav::texts::reset_over_panel_indent,
     "                         Cannot reset Log File to read_only.\n"},
};

void PrintTo(const put_back_case& c, std::ostream* out) { *out << c.name; }

class PutBackFails : public ReadOnlyLog, public ::testing::WithParamInterface<put_back_case> {};

TEST_P(PutBackFails, SaysSoWaitsForAKeyAndTriesAgainAtExit) {
    const cadensav::log_file log = read_log();
    dos::fake::fail(call::set_attributes, dos::fake::calls(call::set_attributes) + 1);
    dos::fake::type_keys("x");

    cadensav::reset_log_read_only(log, GetParam().indent);

    EXPECT_EQ(dos::fake::written_stderr(),
              std::string(screens::error_bar) + GetParam().line + std::string(screens::key_prompt));
    const std::string shown(GetParam().line, std::string_view(GetParam().line).size() - 1);
    bool on_screen = false;
    for (int row = 1; row <= 25; ++row) on_screen = on_screen || dos::fake::screen_row(row) == shown;
    EXPECT_TRUE(on_screen) << "the line stands on the screen without its line end";
    EXPECT_EQ(dos::read_key(), 26) << "the message screen took its key";
    EXPECT_EQ(dos::fake::file_at(log_path)->attributes, read_only_log & ~dos::fake::read_only);
    dos::fake::run_exit_list();
    EXPECT_EQ(dos::fake::file_at(log_path)->attributes, read_only_log);
}

INSTANTIATE_TEST_SUITE_P(Table, PutBackFails, ::testing::ValuesIn(put_back_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

// A clean scan through the scan step: the scanner run with the run's words,
// the log stamped with the due test's clock reading, its attributes back as
// found, nothing on standard error but the loading line.
TEST_F(ReadOnlyLog, CleanScanStampsTheLogAndPutsItsAttributesBack) {
    const cadensav::log_file log = read_log();
    const cadensav::resolved_paths paths{"C:\\FPROT\\F-PROT.EXE", log_path};
    const std::vector<dos::word> words{{"C:\\FPROT\\F-PROT"}, {"C:\\", "C:\\"}, {"/COMMAND", "/COMMAND"}};
    const schedule::clock_reading clock{2024, 2, 29, 23, 59, 30};
    const cadensav::start_state start{false, 2, "C:\\"};
    std::vector<std::string> run_with;
    dos::fake::set_program([&](std::string_view path, const std::vector<dos::word>& arguments) {
        run_with.push_back(std::string(path));
        for (const dos::word& w : arguments) run_with.push_back(w.text);
        return 0;
    });

    const auto scan = cadensav::launch_and_act({paths, words, clock, log, start});

    ASSERT_FALSE(scan.ends_run());
    EXPECT_EQ(scan.result(), 0);
    EXPECT_EQ(run_with, (std::vector<std::string>{"C:\\FPROT\\F-PROT.EXE", "C:\\FPROT\\F-PROT", "C:\\", "/COMMAND"}));
    const schedule::log_record stamp = schedule::encode_log_record(schedule::stamp_from_clock(clock));
    EXPECT_EQ(dos::fake::file_at(log_path)->bytes, std::string(stamp.begin(), stamp.end()));
    EXPECT_EQ(dos::fake::file_at(log_path)->attributes, read_only_log);
    EXPECT_EQ(dos::fake::written_stderr(), "Please Wait.  Loading F-PROT program.\n");
    EXPECT_EQ(dos::fake::written_stdout(), "\nF-PROT found no viruses.\n");
}

}  // namespace
