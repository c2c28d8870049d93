// The path rules over a table of probe answers: which paths a command line
// resolves to, in which order they are probed, and which failure ends the run.
// The machine is a table here (drives C: and D:, a few folders, C:\WORK and D:\ as
// the current folders), so every rule is seen without a host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cadensav/paths.hpp"
#include "cadensav/texts.hpp"
#include "harness/case_names.hpp"

namespace {

using cadensav::probe_answers;
using cadensav::probe_failure;
using cadensav::probe_mode;

// Written in the form is_folder reduces a path to: upper case, single separators, no closing one
// except after a root. An entry in another form would never match.
constexpr std::array<std::string_view, 7> folders = {
    "C:\\", "C:\\WORK", "C:\\WORK\\FPROT", "C:\\FPROT", "C:\\KEEP", "D:\\", "D:\\KEEP",
};

std::vector<std::string> probed;
std::vector<bool> whole_path_asked;

// As the platform takes a directory: doubled separators collapse, a closing one
// is dropped, a bare drive is that drive's current directory.
bool is_folder(std::string_view path) {
    // Example: "C:\\KEEP\" with a doubled separator is first reduced to "C:\KEEP\", then to
    // "C:\KEEP", which is in the table.
    std::string p;
    for (char c : path)
        if (!(c == '\\' && !p.empty() && p.back() == '\\')) p += c;
    // This answers yes for any letter. table_probe has already turned away drives other than C:
    // and D: by then.
    if (p.size() == 2 && p[1] == ':') return true;
    // The length check spares "C:\", which is three characters long and is listed with its
    // separator.
    if (p.size() > 3 && p.back() == '\\') p.pop_back();
    return std::find(folders.begin(), folders.end(), p) != folders.end();
}

probe_answers table_probe(std::string_view path, bool whole_asked) {
    probed.emplace_back(path);
    whole_path_asked.push_back(whole_asked);
    const cadensav::path_parts parts = cadensav::split_path(path);
    if (parts.drive != "C:" && parts.drive != "D:") return {};
    return {true, is_folder(parts.drive + cadensav::probe_directory(parts)), is_folder(path),
            parts.drive == "C:" ? "C:\\WORK" : "D:\\"};
}

struct rules_case {
    const char* name;
    std::vector<std::string> words;  // the words after word 0, "/COMMAND" appended
    std::string scanner_path;
    std::string log_path;
    std::vector<std::string> probes;
    int errorlevel;                            // 0: resolved
    std::string first_line;                    // of the message screen that ends the run
    std::string start_directory = "C:\\WORK";  // also the current one
};
// Found by GoogleTest by its name and arguments, so that a failing case is printed by its name.
void PrintTo(const rules_case& c, std::ostream* out) { *out << c.name; }

// 3 + 77 = 80 characters. It stands before the table because both are filled at start-up in the
// order they are defined.
const std::string long_word = "C:\\" + std::string(77, 'X');

const rules_case rules_cases[] = {
    {"folder word gets F-PROT, log in the start folder",
     {"C:\\FPROT", "/D-1"},
     "C:\\FPROT\\F-PROT",
     "C:\\WORK\\F-PROT.!LG",
     {"C:\\FPROT", "C:\\WORK\\F-PROT.!LG", "C:\\FPROT\\F-PROT"},
     0,
     ""},
    {"typed file words are upper-cased as they are",
     {"c:\\fprot\\f-prot.exe", "d:\\keep\\log.1", "/T-36"},
     "C:\\FPROT\\F-PROT.EXE",
     "D:\\KEEP\\LOG.1",
     {"C:\\FPROT\\F-PROT.EXE", "D:\\KEEP\\LOG.1", "D:\\KEEP\\LOG.1", "C:\\FPROT\\F-PROT.EXE"},
     0,
     ""},
    {"typed log folder gets the default name",
     {"C:\\FPROT\\", "C:\\KEEP", "/D-2"},
     "C:\\FPROT\\F-PROT",
     "C:\\KEEP\\F-PROT.!LG",
     {"C:\\FPROT\\", "C:\\KEEP", "C:\\KEEP\\F-PROT.!LG", "C:\\FPROT\\F-PROT"},
     0,
     ""},
    {"words without drive join the current folder",
     {"FPROT", "LOG.!LG", "/D-1"},
     "C:\\WORK\\FPROT\\F-PROT",
     "C:\\WORK\\LOG.!LG",
     {"C:\\WORK\\FPROT", "C:\\WORK\\LOG.!LG", "C:\\WORK\\LOG.!LG", "C:\\WORK\\FPROT\\F-PROT"},
     0,
     ""},
    {"lone drives name their roots",
     {"C:", "D:", "/D-1"},
     "C:\\F-PROT",
     "D:\\F-PROT.!LG",
     {"C:", "D:\\", "D:\\F-PROT.!LG", "C:\\F-PROT"},
     0,
     ""},
    {"log word joins the folder of the drive the scanner probe left current",
     {"D:\\KEEP", "LOG", "/D-1"},
     "D:\\KEEP\\F-PROT",
     "D:\\\\LOG",
     {"D:\\KEEP", "D:\\\\LOG", "D:\\\\LOG", "D:\\KEEP\\F-PROT"},
     0,
     ""},
    {"missing drive ends at the first probe",
     {"Q:\\FPROT", "/D-1"},
     "",
     "",
     {"Q:\\FPROT"},
     202,
     cadensav::texts::no_such_drive("Q:")},
    {"missing log drive ends at its first probe",
     {"C:\\FPROT", "Q:\\LOG", "/D-1"},
     "",
     "",
     {"C:\\FPROT", "Q:\\LOG"},
     202,
     cadensav::texts::no_such_drive("Q:")},
    {"missing scanner folder is reported after the log probes",
     {"C:\\NONE\\F-PROT.EXE", "/D-1"},
     "",
     "",
     {"C:\\NONE\\F-PROT.EXE", "C:\\WORK\\F-PROT.!LG", "C:\\NONE\\F-PROT.EXE"},
     202,
     cadensav::texts::directory_not_found("\\NONE")},
    {"missing log folder is reported by its second probe",
     {"C:\\FPROT", "C:\\NONE\\LOG", "/D-1"},
     "",
     "",
     {"C:\\FPROT", "C:\\NONE\\LOG", "C:\\NONE\\LOG"},
     202,
     cadensav::texts::directory_not_found("\\NONE")},
    {"scanner path too long for the buffers is refused unprobed",
     {long_word, "/D-1"},
     "",
     "",
     {},
     202,
     std::string(cadensav::texts::scanner_path_too_long)},
    {"start folder deeper than the scheduler keeps is refused unprobed",
     {"C:\\FPROT", "C:\\KEEP", "/D-1"},
     "",
     "",
     {},
     202,
     std::string(cadensav::texts::log_path_too_long),
     "C:\\" + std::string(76, 'X')},
};

class PathRules : public ::testing::TestWithParam<rules_case> {};

// The words after word 0, "/COMMAND" appended, resolved over the table's
// probes from the start directory, which is also the current one.
cadensav::outcome<cadensav::resolved_paths> resolve_over_table(const std::vector<std::string>& after_word_0,
                                                               const std::string& start_directory) {
    std::vector<std::string> words{"C:\\TOOLS\\CADENSAV.EXE"};
    words.insert(words.end(), after_word_0.begin(), after_word_0.end());
    words.push_back("/COMMAND");
    cadensav::command_line line;
    cadensav::find_interval_position(words, line);
    probed.clear();
    whole_path_asked.clear();
    return cadensav::resolve_paths(words, line, start_directory, start_directory, table_probe);
}

TEST_P(PathRules, ResolveFromTheProbesAnswers) {
    const rules_case& c = GetParam();
    const auto resolved = resolve_over_table(c.words, c.start_directory);

    EXPECT_EQ(probed, c.probes);
    ASSERT_EQ(resolved.ends_run(), c.errorlevel != 0);
    if (c.errorlevel == 0) {
        EXPECT_EQ(resolved.result().scanner_path, c.scanner_path);
        EXPECT_EQ(resolved.result().log_path, c.log_path);
        return;
    }
    const cadensav::run_end& end = resolved.end();
    EXPECT_EQ(end.errorlevel, c.errorlevel);
    EXPECT_EQ(end.form, cadensav::exit_form::full);
    EXPECT_EQ(end.screen, cadensav::ending_screen::message_screen);
    ASSERT_FALSE(end.lines.empty());
    EXPECT_EQ(end.lines[0], c.first_line);
}

// GoogleTest does not take spaces or punctuation in the names of cases, so the descriptive names
// are converted.
INSTANTIATE_TEST_SUITE_P(Table, PathRules, ::testing::ValuesIn(rules_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

// Only a first probe's answer for the whole path decides anything (a folder
// word or a file word): the later probes, which check the folders, do not ask
// it, so that a run does not look at the scanner's file before a scan is due.
TEST(PathProbes, OnlyAFirstProbeAsksWhetherTheWholePathCanBeEntered) {
    const struct {
        std::vector<std::string> words;
        std::vector<bool> asked;
    } cases[] = {
        {{"C:\\FPROT", "/D-1"}, {true, false, false}},
        {{"C:\\FPROT", "C:\\KEEP", "/D-1"}, {true, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[1]);
        EXPECT_FALSE(resolve_over_table(c.words, "C:\\WORK").ends_run());
        EXPECT_EQ(whole_path_asked, c.asked);
    }
}

// One step of the probing: the mode before, what the probe answered, and the mode and failure
// expected after it.
struct judge_case {
    const char* name;
    probe_mode before;
    probe_answers answers;
    probe_mode after;
    probe_failure failure;
};
void PrintTo(const judge_case& c, std::ostream* out) { *out << c.name; }

// The first probe settles the mode: folder if the whole path is one, otherwise file, even when its
// directory is missing. The same answers {true, false, false} in mode file are a failure. A
// missing drive fails in both modes tried and leaves the mode as it was.
const judge_case judge_cases[] = {
    {"first probe of a folder", probe_mode::first, {true, true, true, ""}, probe_mode::folder, probe_failure::none},
    {"first probe of a file", probe_mode::first, {true, true, false, ""}, probe_mode::file, probe_failure::none},
    {"first probe passes over a missing folder",
     probe_mode::first,
     {true, false, false, ""},
     probe_mode::file,
     probe_failure::none},
    {"later probe reports a missing folder",
     probe_mode::file,
     {true, false, false, ""},
     probe_mode::file,
     probe_failure::directory_missing},
    {"first probe reports a missing drive", probe_mode::first, {}, probe_mode::first, probe_failure::no_such_drive},
    {"later probe reports a missing drive", probe_mode::folder, {}, probe_mode::folder, probe_failure::no_such_drive},
};

class JudgeProbe : public ::testing::TestWithParam<judge_case> {};

TEST_P(JudgeProbe, ReportsMissingDrivesInEveryModeAndFoldersAfterTheFirst) {
    const judge_case& c = GetParam();
    // The verdict depends on the mode and the answers passed in, so no probe function is needed
    // here.
    const cadensav::probe_verdict verdict = cadensav::judge_probe(c.before, c.answers);
    EXPECT_EQ(verdict.mode, c.after);
    EXPECT_EQ(verdict.failure, c.failure);
}

INSTANTIATE_TEST_SUITE_P(Table, JudgeProbe, ::testing::ValuesIn(judge_cases),
                         [](const auto& info) { return case_names::from_words(info.param.name); });

}  // namespace
