// What the MS-DOS scheduler hands its scanner: only a program is started (a
// batch file or a text file is not, 204: EXEC would run its text as machine
// code), the command tail as a scanner reads it by its count byte, ended at an
// empty word, and the memory left to it (the scheduler keeps at most 64 KB).
#include <map>
#include <sstream>

#include "dosbox_fixture.hpp"
#include "program_texts.hpp"

namespace e2e {
namespace {

class MsdosScannerStart : public dosbox_test {
protected:
    // The test tool as the scanner C:\TOOL\F-PROT.EXE (its scanner roles).
    void SetUp() override {
        dosbox_test::SetUp();
        scratch.make_dir("TOOL");
        copy_program("DOSTEST.EXE", "TOOL/F-PROT.EXE");
    }
};

TEST_F(MsdosScannerStart, OnlyAFileWithAnMzHeaderOrNamedComIsStarted) {
    const std::string exit_with_7 = "\xB8\x07\x4C\xCD\x21";  // mov ax, 4C07h; int 21h
    const struct {
        std::string name, file, bytes;
        int errorlevel;
    } cases[] = {
        {"BATCH", "BATCH/F-PROT.BAT", "@ECHO OFF\r\nECHO the batch file ran\r\n", 204},
        {"TEXT", "TEXT/F-PROT", "a text file, no program\r\n", 204},
        {"BARE", "BARE/F-PROT", exit_with_7, 204},  // program code, but neither MZ nor .COM
        {"COM", "COM/F-PROT.COM", exit_with_7, 7},
        {"EXE", "TOOL/F-PROT.EXE", "", 0},  // the test tool: an MZ header
    };
    for (const auto& c : cases) {
        std::string folder = c.file.substr(0, c.file.find('/')), word = c.file;
        if (!c.bytes.empty()) scratch.make_dir(folder), scratch.write(c.file, c.bytes);
        for (char& ch : word) ch = ch == '/' ? '\\' : ch;
        add_case(c.name, "x", "CADENSAV.EXE C:\\" + word + " /D-0");
    }
    run_batch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dos_result r = result(c.name);
        EXPECT_EQ(r.errorlevel, c.errorlevel) << r.out;
        EXPECT_EQ(r.out.find("the batch file ran"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("could not be found.") != std::string::npos, c.errorlevel == 204) << r.out;
    }
}

TEST_F(MsdosScannerStart, TheScannerReadsItsTailByTheCountByteAndAnEmptyWordEndsIt) {
    add_case("SCAN", "", "CADENSAV.EXE C:\\TOOL /D-0 TAIL=SCAN /NOMEM");
    add_case("EMPTY", "", "TOOL\\F-PROT.EXE TAIL=EMPTY ~ /AFTER");  // the tool starts it with an empty word
    run_batch();
    EXPECT_EQ(result("SCAN").errorlevel, 0) << result("SCAN").out;
    EXPECT_EQ(read_file(scratch / "SCAN.TAL"), " TAIL=SCAN /NOMEM /COMMAND");
    EXPECT_EQ(read_file(scratch / "EMPTY.TAL"), " TAIL=EMPTY");
}

std::map<std::string, long> memory_report(const std::string& text) {
    std::map<std::string, long> report;
    std::istringstream lines(text);
    std::string key;
    for (long value; lines >> key >> value;) report[key] = value;
    return report;
}

TEST_F(MsdosScannerStart, TheSchedulerKeepsAtMost64KBWhileItsScannerRuns) {
    // Started by the command interpreter, as a user starts it (the test tool
    // would keep memory of its own below it), with a short command line and
    // with the longest one DOS takes (127 characters), whose words the
    // scheduler keeps too.
    std::string longest = " C:\\TOOL LONG.!LG /D-0 MEMORY=LONG";
    while (longest.size() + 2 <= 127) longest += " X";
    batch.push_back("CADENSAV.EXE C:\\TOOL SHORT.!LG /D-0 MEMORY=SHORT >SHORT.OUT");
    batch.push_back("CADENSAV.EXE" + longest + " >LONG.OUT");
    run_batch();
    for (const std::string name : {"SHORT", "LONG"}) {
        SCOPED_TRACE(name);
        const auto report = memory_report(read_file(scratch / (name + ".MEM")));
        EXPECT_LE(report.at("STARTER-BLOCK"), 65536);
        EXPECT_GE(report.at("PSP-TO-TOP"), 575000);
        EXPECT_EQ(read_file(scratch / (name + ".!LG")).size(), 20u) << "a clean scan";
    }
}

}  // namespace
}  // namespace e2e
