// Where the scheduler looks for the scanner and its log file: the words of the
// command line completed against the drives C: and D:, seen through which fake
// scanner runs and which log file a clean run writes; and the refusals of
// drives, directories and paths that do not fit.
#include <filesystem>
#include <set>

#include "program_texts.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

const std::string error_bar = "■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■■  ERROR  ■■■■■\n";
const std::string key_prompt = "\n                           Press any key to continue.\n";
const std::string check_line = "                     Please check the command line parameters.\n";
const std::string contact_22 = "                      Please contact your PC or LAN Manager.\n";
const std::string contact_23 = "                       Please contact your PC or LAN Manager.\n";

std::string message_screen(const std::vector<std::string>& lines) {
    std::string screen = error_bar;
    for (const std::string& line : lines) screen += line;
    return screen + key_prompt;
}

std::vector<std::string> drive_missing(const std::string& drive) {
    return {"          There is no " + drive + " drive.  Please check the command line parameters.\n", contact_23};
}

std::vector<std::string> directory_missing(const std::string& directory) {
    return {" The directory " + directory + " could not be found.\n", check_line, contact_22};
}

// Every file below the scratch folders of the drives, as paths relative to the scratch folder.
std::set<std::string> files_on_drives(const scratch_dir& scratch) {
    namespace fs = std::filesystem;
    std::set<std::string> files;
    for (const char* drive : {"c", "d"})
        for (const auto& entry : fs::recursive_directory_iterator(scratch / drive))
            if (!entry.is_directory()) files.insert(fs::relative(entry.path(), scratch.path()).string());
    return files;
}

std::set<std::string> new_files(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> added;
    for (const std::string& f : after)
        if (!before.count(f)) added.insert(f);
    return added;
}

class PathResolution : public suite_test {
protected:
    // A fake scanner at a path below the scratch folder ("c/fprot/F-PROT"), with
    // records of its own, so that scanners of the same name in different
    // folders are told apart.
    fake_scanner scanner_at(const std::string& relative, int exit_code = 0) {
        const std::filesystem::path p(relative);
        const std::string records = scratch.make_dir("records/" + std::to_string(++record_folders));
        set_mode(records, 0777);
        scratch.make_dir(p.parent_path().string());
        return make_fake_scanner(scratch / p.parent_path().string(), records,
                                 {.name = p.filename().string(), .exit_code = exit_code});
    }

    int record_folders = 0;
};

struct resolution_case {
    std::vector<std::string> words;
    std::vector<std::string> folders;   // made before the run, below the scratch folder
    std::vector<std::string> scanners;  // fake scanners put there
    std::string runs;                   // the one of them that must run; "" for the checkout program
    std::string log;                    // the one file the clean run writes
    bool checkout = false;              // DRYRUNNR.EXE lies beside the scheduler
};

TEST_F(PathResolution, EveryWordLayoutRunsItsScannerAndWritesItsLogFile) {
    const std::vector<resolution_case> cases = {
        {{"C:\\FPROT", "/D-1"},
         {},
         {"c/fprot/F-PROT", "c/F-PROT", "c/work/F-PROT"},
         "c/fprot/F-PROT",
         "c/work/F-PROT.!LG"},
        // Names are matched without regard to case; the log file is created upper-cased.
        {{"c:\\fprot\\f-prot.exe", "d:\\keep\\log.1", "/T-36"},
         {},
         {"c/fprot/F-PROT", "c/fprot/F-PROT.EXE"},
         "c/fprot/F-PROT.EXE",
         "d/keep/LOG.1"},
        {{"C:\\FPROT\\", "C:\\KEEP", "/D-2"},
         {},
         {"c/fprot/F-PROT", "c/F-PROT", "c/keep/F-PROT"},
         "c/fprot/F-PROT",
         "c/keep/F-PROT.!LG"},
        {{"FPROT", "LOG.!LG", "/D-1"},
         {"c/work/FPROT"},
         {"c/work/FPROT/F-PROT", "c/fprot/F-PROT"},
         "c/work/FPROT/F-PROT",
         "c/work/LOG.!LG"},
        {{"C:", "D:", "/D-1"}, {}, {"c/F-PROT", "c/fprot/F-PROT", "d/F-PROT"}, "c/F-PROT", "d/F-PROT.!LG"},
        // The checkout program takes the scanner's place and names the log file.
        {{"C:\\X", "/D-1"}, {}, {"c/fprot/F-PROT", "c/F-PROT"}, "", "c/work/DRYRUNNR.!LG", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const resolution_case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.words[0] << " " << c.words[1]);
        remove_tree(scratch / "c");
        remove_tree(scratch / "d");
        for (const char* dir : {"c/work", "c/fprot", "c/keep", "c/tools", "d/keep"}) scratch.make_dir(dir);
        copy_program("cadensav", scratch / "c/tools", "cadensav");
        if (c.checkout) copy_program("dryrunnr", scratch / "c/tools", "DRYRUNNR.EXE");
        for (const std::string& dir : c.folders) scratch.make_dir(dir);
        std::vector<std::pair<std::string, fake_scanner>> fakes;
        for (const std::string& s : c.scanners) fakes.emplace_back(s, scanner_at(s));

        const std::set<std::string> before = files_on_drives(scratch);
        const run_result r = run("cadensav", c.words, {.input = "0\n"});

        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(r.out, "\nF-PROT found no viruses.\n");
        for (const auto& [where, fake] : fakes) {
            EXPECT_EQ(fake.runs(), where == c.runs ? 1 : 0) << where;
            if (where == c.runs) {
                EXPECT_EQ(fake.cwd(), scratch / "c/work") << "the scanner starts in the start directory";
            }
        }
        const bool checkout_ran = r.err.find("Command line received: /COMMAND\n") != std::string::npos;
        EXPECT_EQ(checkout_ran, c.checkout) << r.err;
        EXPECT_EQ(new_files(before, files_on_drives(scratch)), std::set<std::string>{c.log});
        if (exists(scratch / c.log)) {
            EXPECT_EQ(read_file(scratch / c.log).size(), 20u);
        }
    }
}

TEST_F(PathResolution, ScannerWordNamingAFileThatIsNoDirectoryIsTakenAsTheProgramItself) {
    // C:\WORK\FPROT is a file: it is the scanner path as it stands, and its
    // name is not the scanner's, so nothing runs.
    const fake_scanner fprot_file = scanner_at("c/work/FPROT");
    const fake_scanner fprot = scanner(0);
    const run_result r = run("cadensav", {"FPROT", "LOG.!LG", "/D-1"});
    EXPECT_EQ(r.status, exited(202)) << r.err;
    EXPECT_NE(
        r.err.find(message_screen({"     The file parameter C:\\WORK\\FPROT is not the \"F-PROT\" program.\n",
                                   "     Please contact your PC or LAN Manager.  F-PROT.EXE could not execute.\n"})),
        std::string::npos)
        << r.err;
    EXPECT_EQ(fprot_file.runs(), 0);
    EXPECT_EQ(fprot.runs(), 0);

    // The log path of that line is C:\WORK\LOG.!LG whatever FPROT is: a clean
    // run with FPROT a folder stamps it, and the same line with FPROT a file
    // then finds the scan not due.
    remove_tree(scratch / "c/work/FPROT");
    const fake_scanner in_folder = scanner_at("c/work/FPROT/F-PROT");
    ASSERT_EQ(run("cadensav", {"FPROT", "LOG.!LG", "/D-1"}).status, exited(0));
    ASSERT_TRUE(exists(scratch / "c/work/LOG.!LG"));
    remove_tree(scratch / "c/work/FPROT");
    scanner_at("c/work/FPROT");
    const run_result again = run("cadensav", {"FPROT", "LOG.!LG", "/D-1"});
    EXPECT_EQ(again.status, exited(0)) << again.err;
    EXPECT_NE(again.out.find("Date Parameter not exceeded."), std::string::npos) << again.out;
    EXPECT_EQ(in_folder.runs(), 1);
}

struct refusal_case {
    std::vector<std::string> words;
    std::string screen;  // the message screen on standard error
};

TEST_F(PathResolution, MissingDriveOrDirectoryEndsWith202AndItsMessageAndRunsNothing) {
    const std::vector<refusal_case> cases = {
        {{"Q:\\FPROT", "/D-1"}, message_screen(drive_missing("Q:"))},
        {{"q:", "/D-1"}, message_screen(drive_missing("Q:"))},
        {{"C:\\FPROT", "Q:\\LOG.1", "/D-1"}, message_screen(drive_missing("Q:"))},
        {{"C:\\NONE\\F-PROT.EXE", "/D-1"}, message_screen(directory_missing("\\NONE"))},
        {{"C:\\FPROT\\NONE\\DEEPER\\F-PROT", "/D-1"}, message_screen(directory_missing("\\FPROT\\NONE\\DEEPER"))},
        {{"NONE\\F-PROT", "/D-1"}, message_screen(directory_missing("\\WORK\\NONE"))},
        {{"C:\\FPROT", "C:\\NONE\\LOG.1", "/D-1"}, message_screen(directory_missing("\\NONE"))},
        // The log path is probed before the scanner path is probed again.
        {{"C:\\NONE\\F-PROT.EXE", "C:\\GONE\\LOG.1", "/D-1"}, message_screen(directory_missing("\\GONE"))},
    };
    const fake_scanner fprot = scanner(0);
    const fake_scanner none = scanner_at("c/fprot/F-PROT.EXE");
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        const std::set<std::string> before = files_on_drives(scratch);
        const run_result r = run("cadensav", c.words);
        EXPECT_EQ(r.status, exited(202));
        EXPECT_NE(r.err.find(c.screen), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Please Wait."), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(new_files(before, files_on_drives(scratch)).empty());
    }
    EXPECT_EQ(fprot.runs(), 0);
    EXPECT_EQ(none.runs(), 0);

    // The next run from the same place starts the scanner in the start directory.
    EXPECT_EQ(run("cadensav", {"C:\\FPROT", "/D-1"}).status, exited(0));
    EXPECT_EQ(fprot.cwd(), scratch / "c/work");
}

// A path typed on the command line comes back in a message line: no byte of
// it may act on the terminal.
TEST_F(PathResolution, APathInAMessageLineShowsEveryControlAsAMark) {
    const struct {
        const char* what;
        std::string typed;
        std::string shown;
    } names[] = {
        {"escape sequence", "X\x1B[2JY", "X?[2JY"},
        {"carriage return", "X\rY", "X?Y"},
        {"line break", "X\nY", "X?Y"},
        {"C1 control", "X\xC2\x9BY", "X?Y"},
        {"right-to-left override", "X\xE2\x80\xAEY", "X?Y"},
        {"byte that is no UTF-8", "X\xFFY", "X?Y"},
    };
    const fake_scanner fprot = scanner(0);
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        const std::vector<refusal_case> cases = {
            {{"C:\\NO" + n.typed + "\\F-PROT", "/D-1"}, message_screen(directory_missing("\\NO" + n.shown))},
            {{"C:\\FPROT", "C:\\NO" + n.typed + "\\LOG.1", "/D-1"},
             message_screen(directory_missing("\\NO" + n.shown))},
        };
        for (const refusal_case& c : cases) {
            const run_result r = run("cadensav", c.words);
            EXPECT_EQ(r.status, exited(202));
            EXPECT_NE(r.err.find(c.screen), std::string::npos) << r.err;
            for (const char control : {'\x1B', '\r'}) EXPECT_EQ(r.err.find(control), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(fprot.runs(), 0);
}

TEST_F(PathResolution, PathsOfMoreThan79CharactersAreRefusedWith202AndASeventyNineStillRuns) {
    // A directory part of 63 characters: \ and six names of eight, then one of seven.
    std::string dos_dir = "\\";
    std::string host_dir = "c";
    for (int i = 0; i < 7; ++i) {
        const std::string name = std::string(i < 6 ? 8 : 7, static_cast<char>('A' + i));
        dos_dir += name + "\\";
        host_dir += "/" + name;
    }
    ASSERT_EQ(dos_dir.size(), 63u);
    // Name parts are cut to eight characters, so these pass the name check.
    const fake_scanner fits = scanner_at(host_dir + "/DRYRUNNRXY.EXE");
    const fake_scanner too_long = scanner_at(host_dir + "/DRYRUNNRXYZ.EXE");
    const std::string scanner_79 = "C:" + dos_dir + "DRYRUNNRXY.EXE";
    ASSERT_EQ(scanner_79.size(), 79u);

    const run_result ok = run("cadensav", {scanner_79, "/D-0"});
    EXPECT_EQ(ok.status, exited(0)) << ok.err;
    EXPECT_EQ(fits.runs(), 1);
    EXPECT_TRUE(exists(scratch / "c/work/DRYRUNNR.!LG"));

    // A folder of 75 characters whose completed scanner path would be 82.
    const std::string folder_75 = "C:" + dos_dir + "X\\LASTNAME";
    scratch.make_dir(host_dir + "/X/LASTNAME");
    ASSERT_EQ(folder_75.size(), 75u);

    const std::string scanner_too_long = message_screen(
        {"       The F-PROT path is too long.  Please check the command line parameters.\n", contact_22});
    const std::string log_too_long = message_screen(
        {"     The log file path is too long.  Please check the command line parameters.\n", contact_22});
    const std::vector<refusal_case> cases = {
        {{"C:" + dos_dir + "DRYRUNNRXYZ.EXE", "/D-0"}, scanner_too_long},
        {{std::string(72, 'A'), "/D-0"}, scanner_too_long},  // C:\WORK\ before it makes 80
        {{folder_75, "/D-0"}, scanner_too_long},
        {{"C:\\FPROT", "C:\\" + std::string(77, 'L'), "/D-0"}, log_too_long},
    };
    const fake_scanner fprot = scanner(0);
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        const std::set<std::string> before = files_on_drives(scratch);
        const run_result r = run("cadensav", c.words);
        EXPECT_EQ(r.status, exited(202));
        EXPECT_NE(r.err.find(c.screen), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Please Wait."), std::string::npos) << r.err;
        EXPECT_TRUE(new_files(before, files_on_drives(scratch)).empty());
    }
    EXPECT_EQ(too_long.runs(), 0);
    EXPECT_EQ(fprot.runs(), 0);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Two logs whose names differ only in case: a name written in neither's case
// means the first in byte order ("Log.!lg" before "log.!lg"), for both
// programs; an exact spelling means that one.
TEST_F(PathResolution, NameInNeitherCaseMeansTheFirstVariantInByteOrder) {
    const std::string today = stamp_at("2026-06-01 10:15:00");
    const std::string long_ago = stamp_at("2020-01-01 10:15:00");
    write_file(scratch / "c/work/Log.!lg", today);
    write_file(scratch / "c/work/log.!lg", long_ago);
    const fake_scanner fprot = scanner(0);
    const int runs_before = fprot.runs();
    clock = "2026-06-01 12:00:00";

    const run_result s = run("cadensav", {"C:\\FPROT", "C:\\WORK\\LOG.!LG", "/D-1"});
    EXPECT_EQ(s.status, exited(0)) << s.err;
    EXPECT_EQ(s.out, scheduler_date_not_due) << "the scheduler read log.!lg, not Log.!lg";
    EXPECT_EQ(fprot.runs(), runs_before);

    const struct {
        const char* path;
        const std::string& answer;
        int errorlevel;
    } quick_cases[] = {
        {"LOG.!LG", quick_date_not_exceeded, 0},
        {"lOG.!lG", quick_date_not_exceeded, 0},
        {"Log.!lg", quick_date_not_exceeded, 0},
        {"log.!lg", quick_exceeded, 1},
    };
    for (const auto& c : quick_cases) {
        SCOPED_TRACE(c.path);
        const run_result q = run("cadnq", {c.path, "/D-1"});
        EXPECT_EQ(q.status, exited(c.errorlevel));
        EXPECT_EQ(q.out, c.answer);
    }
    EXPECT_EQ(read_file(scratch / "c/work/Log.!lg"), today);
    EXPECT_EQ(read_file(scratch / "c/work/log.!lg"), long_ago);
}

}  // namespace
}  // namespace e2e
