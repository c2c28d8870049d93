// The MS-DOS build in DOSBox: cadnq's answers byte for byte as the Linux
// build's (after UTF-8 to code page 437 and LF to CR LF), the stamp read
// across the two builds, the scheduler's own errorlevels, every alarm panel
// cell by cell from the text screen against the shared tables, the virus lock,
// and Ctrl-C during the scan. Each test runs its cases in one DOSBox.
#include "dosbox_fixture.hpp"
#include "panel_expectations.hpp"

namespace e2e {
namespace {

class MsdosPrograms : public dosbox_test {
protected:
    // A Linux program in the scratch folder (drive C:) on the real clock, as
    // DOSBox's clock is the host's.
    run_result linux_program(const std::string& name, const std::vector<std::string>& words, const std::string& input = "") {
        command cmd;
        cmd.program = program_path(name);
        cmd.args = words;
        cmd.env = environment::inherited();
        cmd.env.set("TERM", "xterm").unset("LD_PRELOAD").unset("FAKETIME").drives({{'C', scratch / ""}});
        cmd.cwd = scratch / "";
        return run_piped(cmd, {.input = input});
    }

    static std::string hex(const std::string& bytes) {
        std::string text;
        for (unsigned char b : bytes) text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
        return text;
    }

    // The Linux text as DOS writes it.
    static std::string as_dos_text(const std::string& utf8) {
        command iconv;
        iconv.program = "/usr/bin/iconv";
        iconv.args = {"-f", "UTF-8", "-t", "IBM437"};
        std::string text = run_piped(iconv, {.input = utf8}).out, crlf;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return crlf;
    }
};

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

TEST_F(MsdosPrograms, DISABLED_TheStampReadsAcrossTheBuilds) {
    // A clean scan in DOS stamps the log; Linux cadnq finds no scan due.
    add_case("SCAN", "0\r", "CADENSAV.EXE C:\\FPROT /D-0");
    run_batch();
    ASSERT_EQ(result("SCAN").errorlevel, 0) << result("SCAN").out;
    const std::string dos_stamp = read_file(scratch / "F-PROT.!LG");
    ASSERT_EQ(dos_stamp.size(), 20u);
    const run_result host = linux_program("cadnq", {"C:\\F-PROT.!LG", "/D-2"});
    EXPECT_EQ(host.status, exited(0)) << host.out << host.err << hex(dos_stamp);

    // A clean scan on Linux stamps the same 20 bytes; DOS CADNQ finds no scan due.
    ::unlink((scratch / "F-PROT.!LG").c_str());
    scratch.make_dir("LINUX");
    scratch.write("LINUX/F-PROT.EXE", read_file(program_path("dryrunnr")), 0755);
    const run_result scan = linux_program("cadensav", {"C:\\LINUX", "/D-0"}, "0\n");
    ASSERT_TRUE(exists(scratch / "F-PROT.!LG")) << scan.out << scan.err;
    EXPECT_EQ(hex(read_file(scratch / "F-PROT.!LG").substr(0, 8)), hex(dos_stamp.substr(0, 8))) << "the same date fields";
    add_case("Q", "", "CADNQ.EXE F-PROT.!LG /D-2");
    run_batch();
    EXPECT_EQ(result("Q").errorlevel, 0) << result("Q").out;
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
        const dos_result r = result(c.name);
        EXPECT_EQ(r.errorlevel, c.errorlevel) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

TEST_F(MsdosPrograms, EachResultShowsItsPanelAndHandsBackItsErrorlevel) {
    const struct {
        int code;
        const panel* lines;
    } cases[] = {{1, &panel_1}, {2, &panel_2}, {5, &panel_5}, {6, &panel_6},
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

TEST_F(MsdosPrograms, AVirusLocksTheKeyboardAndCtrlCEndsNeitherTheRunNorTheScan) {
    // Keys, Ctrl+C and Esc do not end the lock: it still waits when they are used up.
    add_screen_case("LOCK", "3\rxq\x03\r\x1b", "CADENSAV.EXE C:\\FPROT /D-0");
    add_case("CTRLC", "\x03" "0\r", "CADENSAV.EXE C:\\FPROT /D-0");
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
