// The machine the MS-DOS tests start from: the MS-DOS build's programs in a
// scratch folder that DOSBox mounts as drive C:, the checkout program as the
// scanner C:\FPROT\F-PROT.EXE. A DOSBox start costs most of a second, so a
// test writes all its cases as lines of one batch file (through the test
// tool DOSTEST.EXE, which leaves each case's output, errorlevel and screen
// in files) and runs DOSBox once.
#pragma once

#include <unistd.h>

#include <cstdlib>

#include "fat_image.hpp"
#include "harness/harness.hpp"
#include "platform/screen_model.hpp"

namespace e2e {

inline std::string msdos_program_path(const std::string& name) { return std::string(SUITE_MSDOS_BIN_DIR) + "/" + name; }

// The down-arrow key in typed text (its code page 437 glyph is an arrow down).
inline constexpr char down_arrow = '\x19';

// BIOS key words for typed text: '0'-'9', Enter, Esc, Ctrl+C, the down
// arrow, and a few letters.
inline std::string bios_keys(std::string_view typed) {
    static constexpr const char* digits[] = {"0B30", "0231", "0332", "0433", "0534",
                                             "0635", "0736", "0837", "0938", "0A39"};
    std::string keys = "K=";
    for (char c : typed) {
        if (keys.size() > 2) keys += ",";
        if (c >= '0' && c <= '9')
            keys += digits[c - '0'];
        else if (c == '\r')
            keys += "1C0D";
        else if (c == '\x03')
            keys += "2E03";
        else if (c == '\x1b')
            keys += "011B";
        else if (c == 'x')
            keys += "2D78";
        else if (c == 'q')
            keys += "1071";
        else if (c == down_arrow)
            keys += "5000";
        else
            ADD_FAILURE() << "no BIOS key for " << int(c);
    }
    return keys;
}

struct dos_result {
    int errorlevel = -1;  // termination type in the high byte; -1 when the case never ended
    std::string out;      // standard output and error, code page 437, CR LF
};

class dosbox_test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing;
        if (::access("/usr/bin/dosbox", X_OK) != 0) missing = "DOSBox (/usr/bin/dosbox)";
        for (const char* tool : {"/usr/sbin/mkfs.fat", "/usr/bin/mcopy"})
            if (missing.empty() && ::access(tool, X_OK) != 0) missing = std::string(tool) + " (dosfstools, mtools)";
        for (const char* name : {"CADENSAV.EXE", "CADNQ.EXE", "DRYRUNNR.EXE", "DOSTEST.EXE"})
            if (missing.empty() && !exists(msdos_program_path(name)))
                missing = msdos_program_path(name) + " (scripts/build-dos makes it)";
        if (!missing.empty()) {
            if (std::getenv("SUITE_REQUIRE_MSDOS") != nullptr) FAIL() << "the MS-DOS tests need " << missing;
            GTEST_SKIP() << "the MS-DOS tests need " << missing;
        }
        scratch.make_dir("FPROT");
        for (const char* name : {"CADENSAV.EXE", "CADNQ.EXE", "DOSTEST.EXE"}) copy_program(name, name);
        copy_program("DRYRUNNR.EXE", "FPROT/F-PROT.EXE");
        scratch.write("dosbox.conf",
                      "[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=max\n[mixer]\nnosound=true\n"
                      "[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n");
    }

    void copy_program(const std::string& name, const std::string& to) {
        scratch.write(to, read_file(msdos_program_path(name)), 0755);
    }

    // One case: PROGRAM with its words, run with its output in files, after
    // the keys are put in the BIOS buffer.
    void add_case(const std::string& name, const std::string& typed, const std::string& program_and_words) {
        batch.push_back("DOSTEST RUN " + name + (typed.empty() ? "" : " " + bios_keys(typed)) + " " +
                        program_and_words);
    }
    // A case run from another drive: its output files stay in C:\, so the
    // program is named by its full path (C:\CADENSAV.EXE).
    void add_case_from(char drive, const std::string& name, const std::string& typed,
                       const std::string& program_and_words) {
        batch.push_back(std::string(1, drive) + ":");
        batch.push_back("C:\\DOSTEST RUN C:\\" + name + (typed.empty() ? "" : " " + bios_keys(typed)) + " " +
                        program_and_words);
        batch.push_back("C:");
    }
    // The same on the console, cleared first so that the program starts on a
    // blank screen: the text screen is kept as it waits for a key no longer
    // there (errorlevel 254), or as the program ends.
    void add_screen_case(const std::string& name, const std::string& typed, const std::string& program_and_words) {
        batch.push_back("CLS");
        batch.push_back("DOSTEST SCREEN " + name + (typed.empty() ? "" : " " + bios_keys(typed)) + " " +
                        program_and_words);
    }

    // Runs the batch in one DOSBox; a case that hangs ends DOSBox by the timeout.
    // The DOS clock starts at `clock` (UTC): DOSBox sets it from the host's
    // clock as it starts, and libfaketime sets that.
    void run_batch(const std::string& clock = default_clock) {
        std::string bat = "@echo off\r\n";
        for (const std::string& line : batch) bat += line + "\r\n";
        scratch.write("RUN.BAT", bat + "exit\r\n");
        batch.clear();
        command cmd;
        cmd.program = "/usr/bin/timeout";
        cmd.args = {"60", "/usr/bin/dosbox", "-conf", scratch / "dosbox.conf", "-c", "mount c " + scratch / ""};
        if (!read_only_drive.empty())
            cmd.args.insert(cmd.args.end(), {"-c", "mount d " + scratch / read_only_drive + " -t cdrom"});
        for (const fat_image& image : images)
            cmd.args.insert(cmd.args.end(),
                            {"-c", std::string("imgmount ") + image.drive + " " + image.path + " -t floppy"});
        cmd.args.insert(cmd.args.end(), {"-c", "c:", "-c", "RUN.BAT"});
        cmd.env.fixed_clock(clock)
            .set("SDL_VIDEODRIVER", "dummy")
            .set("SDL_AUDIODRIVER", "dummy")
            .set("HOME", scratch / "");
        cmd.cwd = scratch / "";
        run_piped(cmd, {.timeout = std::chrono::seconds(90)});
    }

    // The case's result, checked to end with this errorlevel and to say says.
    dos_result expect_ended(const std::string& name, int errorlevel, const std::string& says) const {
        const dos_result r = result(name);
        EXPECT_EQ(r.errorlevel, errorlevel) << r.out;
        EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
        return r;
    }

    dos_result result(const std::string& name) const {
        dos_result r;
        if (exists(scratch / (name + ".EL"))) r.errorlevel = std::atoi(read_file(scratch / (name + ".EL")).c_str());
        if (exists(scratch / (name + ".OUT"))) r.out = read_file(scratch / (name + ".OUT"));
        return r;
    }

    // A Linux program in the scratch folder (drive C:) or a folder of it, its
    // clock at `clock`.
    run_result linux_program(const std::string& name, const std::vector<std::string>& words,
                             const std::string& input = "", const std::string& clock = default_clock,
                             const std::string& folder = "") {
        command cmd;
        cmd.program = program_path(name);
        cmd.args = words;
        cmd.env.drives({{'C', scratch / ""}}).fixed_clock(clock);
        cmd.cwd = scratch / folder;
        return run_piped(cmd, {.input = input});
    }

    // The record a clean scan of the Linux build writes with its clock at `clock`.
    std::string linux_record(const std::string& clock = default_clock) {
        scratch.make_dir("LINUX");
        scratch.write("LINUX/F-PROT.EXE", read_file(program_path("dryrunnr")), 0755);
        const std::string log = scratch / "F-PROT.!LG";
        ::unlink(log.c_str());
        const run_result scan = linux_program("cadensav", {"C:\\LINUX", "/D-1"}, "0\n", clock);
        EXPECT_EQ(scan.status, exited(0)) << scan.out << scan.err;
        const std::string record = exists(log) ? read_file(log) : "";
        ::unlink(log.c_str());
        return record;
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

    // The kept text screen and cursor, drawn by the hosts' own screen renderer
    // into the 80x25 test terminal, for the shared tables to read cell by cell.
    std::unique_ptr<terminal> screen(const std::string& name) const {
        const std::string cells = read_file(scratch / (name + ".SCR"));
        const std::string cursor = read_file(scratch / (name + ".CUR"));
        dos::screen::model m;
        for (int i = 0;
             i < dos::screen::columns * dos::screen::rows && static_cast<std::size_t>(2 * i + 1) < cells.size(); ++i)
            m.screen[i] = {static_cast<std::uint8_t>(cells[2 * i]), static_cast<std::uint8_t>(cells[2 * i + 1])};
        if (cursor.size() == 2)
            m.column = static_cast<unsigned char>(cursor[0]), m.row = static_cast<unsigned char>(cursor[1]);
        std::string ansi = "\x1b[2J";
        dos::screen::render_changes(m, ansi);
        const std::string file = scratch.write(name + ".ANS", ansi);
        command cat;
        cat.program = "/bin/cat";
        cat.args = {file};
        auto t = std::make_unique<terminal>(cat);
        t->wait_for_exit();
        return t;
    }

    scratch_dir scratch;
    std::vector<std::string> batch;
    // A folder of the scratch one that DOSBox mounts as drive D:, a CD-ROM
    // drive: nothing on it can be written, and its files are read-only.
    std::string read_only_drive;
    // The disk images DOSBox mounts, each as its drive (fat_image.hpp).
    std::vector<fat_image> images;
};

}  // namespace e2e
