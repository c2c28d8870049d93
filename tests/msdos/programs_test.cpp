// The MS-DOS build in DOSBox: cadnq's answers byte for byte as the Linux
// build's (after UTF-8 to code page 437 and LF to CR LF), the record written
// and read across the two builds, the scheduler's own errorlevels, every
// alarm panel cell by cell from the text screen against the shared tables, a
// scan that stays resident, the virus lock, and Ctrl-C during the scan. Each
// test runs its cases in one DOSBox.
#include "dosbox_fixture.hpp"
#include "panel_expectations.hpp"
#include "program_texts.hpp"

namespace e2e {
namespace {

class MsdosPrograms : public dosbox_test {};

TEST_F(MsdosPrograms, CadnqAnswersAsTheLinuxBuild) {
    const struct {
        std::string name;
        std::vector<std::string> words;
    } cases[] = {
        {"N", {}},
        {"I", {"F-PROT.!LG"}},
        {"B", {"F-PROT.!LG", "/Q"}},
        {"M", {"NOLOG.!LG", "/D-1"}},
        {"S", {"SHORT.!LG", "/D-1"}},
        {"W", {"SHORT.!LG", "/W-1"}},
    };
    scratch.write("SHORT.!LG", "0123456789");
    for (const auto& c : cases) {
        std::string line = "CADNQ.EXE";
        for (const std::string& w : c.words) line += " " + w;
        add_case(c.name, "", line);
    }
    run_batch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result host = linux_program("cadnq", c.words);
        const dos_result dos = result(c.name);
        EXPECT_EQ(dos.errorlevel, host.status.code);
        EXPECT_EQ(dos.out, as_dos_text(host.err + host.out));
    }
}

TEST_F(MsdosPrograms, BothBuildsWriteTheSameRecordAndReadEachOthers) {
    // Moments that reach the largest values the record's 32-bit fields hold:
    // a leap year's day 366 and the PC clock's last year.
    const struct {
        std::string name, minute;
    } moments[] = {
        {"a day in June", "2026-06-01 10:15"},
        {"a leap year's last day", "2024-12-31 23:40"},
        {"the clock's last year", "2107-12-31 22:59"},
    };
    const std::string not_due = as_dos_text(quick_date_not_exceeded);
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        const std::string log = scratch / "F-PROT.!LG";
        // The Linux record first, for DOS CADNQ to read; then a clean scan in
        // DOS stamps its own over a log of long ago (all zero: year 0).
        scratch.write("LINUX.!LG", linux_record(m.minute + ":00"));
        scratch.write("F-PROT.!LG", std::string(20, '\0'));
        add_case("Q", "", "CADNQ.EXE LINUX.!LG /D-1");
        add_case("SCAN", "0\r", "CADENSAV.EXE C:\\FPROT /D-1");
        run_batch(m.minute + ":00");
        const dos_result by_dos = result("Q");
        EXPECT_EQ(by_dos.errorlevel, 0) << by_dos.out;
        EXPECT_NE(by_dos.out.find(not_due), std::string::npos) << by_dos.out;
        ASSERT_EQ(result("SCAN").errorlevel, 0) << result("SCAN").out;
        const std::string dos_record = read_file(log);
        ASSERT_EQ(dos_record.size(), 20u);

        const run_result by_linux = linux_program("cadnq", {"F-PROT.!LG", "/D-1"}, "", m.minute + ":00");
        EXPECT_EQ(by_linux.status, exited(0)) << by_linux.out << hex(dos_record);
        EXPECT_EQ(by_linux.out, quick_date_not_exceeded);

        // The last field is the plain second: DOS stamped a second or so after
        // its clock started. Linux stamps that very second to the same 20 bytes.
        const unsigned second = static_cast<unsigned char>(dos_record[16]);
        ASSERT_LT(second, 10u) << hex(dos_record);
        EXPECT_EQ(hex(linux_record(m.minute + ":0" + std::to_string(second))), hex(dos_record));
    }
}

TEST_F(MsdosPrograms, TheSchedulersOwnErrorsEndWithTheirErrorlevels) {
    scratch.make_dir("EMPTY");
    copy_program("DRYRUNNR.EXE", "FPROT/OTHER.EXE");
    std::string modified = read_file(msdos_program_path("CADENSAV.EXE"));
    modified[modified.size() / 2] ^= 0x20;
    scratch.write("MODIFIED.EXE", modified, 0755);
    const struct {
        std::string name, typed, line, says;
        int errorlevel;
    } cases[] = {
        {"OTHER", "0\r", "CADENSAV.EXE C:\\FPROT\\OTHER.EXE /D-0", "OTHER.EXE", 202},
        {"BADI", "\x1b", "CADENSAV.EXE C:\\FPROT /D-X", "", 203},
        {"NONE", "0\r", "CADENSAV.EXE C:\\EMPTY /D-0", "F-PROT", 204},
        {"MOD", "0\r", "MODIFIED.EXE C:\\FPROT /D-0", "", 205},
        {"PASS", "0\r", "CADENSAV.EXE C:\\FPROT /D-0", "F-PROT found no viruses.", 0},
    };
    for (const auto& c : cases) add_case(c.name, c.typed, c.line);
    run_batch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_ended(c.name, c.errorlevel, c.says);
    }
}

TEST_F(MsdosPrograms, EachResultShowsItsPanelAndHandsBackItsErrorlevel) {
    const struct {
        int code;
        const panel* lines;
    } cases[] = {{1, &panel_1}, {2, &panel_2}, {5, &panel_5},       {6, &panel_6},
                 {7, &panel_7}, {8, &panel_8}, {9, &undefined_code}};
    for (const auto& c : cases) {
        const std::string code = std::to_string(c.code);
        add_screen_case("P" + code, code + "\r", "CADENSAV.EXE C:\\FPROT /D-0");
        add_case("E" + code, code + "\rx", "CADENSAV.EXE C:\\FPROT /D-0");
    }
    run_batch();
    for (const auto& c : cases) {
        const std::string code = std::to_string(c.code);
        SCOPED_TRACE(code);
        EXPECT_EQ(result("P" + code).errorlevel, 254) << "the panel waits for a key";
        const auto t = screen("P" + code);
        expect_frame(*t);
        expect_panel(*t, code, *c.lines);
        expect_pause_prompt(*t);
        EXPECT_EQ(result("E" + code).errorlevel, c.code) << result("E" + code).out;
    }
    EXPECT_FALSE(exists(scratch / "F-PROT.!LG")) << "only a clean scan stamps the log";
}

TEST_F(MsdosPrograms, AScanThatStaysResidentShowsItsTerminationTypeOnTheUndefinedCodePanel) {
    // The test tool as a scanner that stays resident: termination type 3 in
    // the high byte; a result that is not 0 for all its low byte 0 ends with 1.
    scratch.make_dir("TSR");
    copy_program("DOSTEST.EXE", "TSR/F-PROT.EXE");
    const struct {
        int code;
        std::string shown;
        int errorlevel;
    } cases[] = {{0, "768", 1}, {7, "775", 7}};
    for (const auto& c : cases) {
        const std::string line = "CADENSAV.EXE C:\\TSR /D-0 RESIDENT=" + std::to_string(c.code);
        add_screen_case("P" + c.shown, "", line);
        add_case("E" + c.shown, "x", line);
    }
    run_batch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(result("P" + c.shown).errorlevel, 254) << "the panel waits for a key";
        const auto t = screen("P" + c.shown);
        expect_frame(*t);
        expect_panel(*t, c.shown, undefined_code);
        EXPECT_EQ(result("E" + c.shown).errorlevel, c.errorlevel) << result("E" + c.shown).out;
    }
    EXPECT_FALSE(exists(scratch / "F-PROT.!LG"));
}

TEST_F(MsdosPrograms, AVirusLocksTheKeyboardAndCtrlCEndsNeitherTheRunNorTheScan) {
    // Keys, Ctrl+C and Esc do not end the lock: it still waits when they are used up.
    add_screen_case("LOCK", "3\rxq\x03\r\x1b", "CADENSAV.EXE C:\\FPROT /D-0");
    add_case("CTRLC",
             "\x03"
             "0\r",
             "CADENSAV.EXE C:\\FPROT /D-0");
    run_batch();
    EXPECT_EQ(result("LOCK").errorlevel, 254) << "ended by the tool when the keys ran out";
    expect_panel(*screen("LOCK"), "3", panel_3);
    const dos_result r = result("CTRLC");
    EXPECT_EQ(r.errorlevel, 0) << r.out;
    EXPECT_NE(r.out.find("F-PROT found no viruses."), std::string::npos) << r.out;
    EXPECT_EQ(read_file(scratch / "F-PROT.!LG").size(), 20u);
}

}  // namespace
}  // namespace e2e
