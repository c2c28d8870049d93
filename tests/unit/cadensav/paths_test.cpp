#include "cadensav/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using cadensav::probe_mode;

struct split_case {
    std::string path;
    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;
};

// 74 characters up to and including the last separator, so that an 8-character
// last element straddles the 80-character limit.
const std::string long_folder = "C:\\" + std::string(70, 'D') + "\\";

const split_case split_cases[] = {
    {"C:\\FPROT\\F-PROT.EXE", "C:", "\\FPROT\\", "F-PROT", ".EXE"},
    {"\\FPROT\\", "", "\\FPROT\\", "", ""},
    {"C:", "C:", "", "", ""},
    {"C:FPROT", "C:", "", "FPROT", ""},
    {"C:\\", "C:", "\\", "", ""},
    {"", "", "", "", ""},
    {"F-PROT", "", "", "F-PROT", ""},
    // A last element "." or ".." belongs to the directory.
    {"..\\..", "", "..\\..", "", ""},
    {"..", "", "..", "", ""},
    {".", "", ".", "", ""},
    {"C:..", "C:", "..", "", ""},
    {"C:\\FPROT\\.", "C:", "\\FPROT\\.", "", ""},
    // Cuts: name to 8, extension to 4 with the dot.
    {"C:\\TOOLS\\ABCDEFGHI.EXE", "C:", "\\TOOLS\\", "ABCDEFGH", ".EXE"},
    {"DRYRUNNRX.EXE", "", "", "DRYRUNNR", ".EXE"},
    {"F-PROT.LONGEXT", "", "", "F-PROT", ".LON"},
    {"LOG.!LG", "", "", "LOG", ".!LG"},
    // The extension starts at the last dot of the last element only.
    {"A.B.C", "", "", "A.B", ".C"},
    {"C:\\A.B\\FILE", "C:", "\\A.B\\", "FILE", ""},
    {".LG", "", "", "", ".LG"},
    // Both separators, mixed.
    {"C:/FPROT/F-PROT", "C:", "/FPROT/", "F-PROT", ""},
    {"C:\\A/B\\C", "C:", "\\A/B\\", "C", ""},
    {"C:\\WORK\\\\FPROT", "C:", "\\WORK\\\\", "FPROT", ""},
    // A colon counts for the drive only as the second character.
    {":X", "", "", ":X", ""},
    {"1:X", "1:", "", "X", ""},
    // Leading blanks are skipped, also before the drive.
    {"   C:\\FPROT\\F-PROT.EXE", "C:", "\\FPROT\\", "F-PROT", ".EXE"},
    {"     ", "", "", "", ""},
    // Only 80 characters are looked at, counted after the blanks.
    {long_folder + "NAME.EXT", "C:", "\\" + std::string(64, 'D'), "NAME", ".E"},
    {"  " + long_folder + "NAME.EXT", "C:", "\\" + std::string(64, 'D'), "NAME", ".E"},
    // A separator beyond the limit is not seen: the name is what lies before it.
    {"C:\\" + std::string(77, 'D') + "\\NAME", "C:", "\\", "DDDDDDDD", ""},
};

TEST(SplitPath, CutsPathIntoFourParts) {
    for (const split_case& c : split_cases) {
        SCOPED_TRACE(c.path);
        const cadensav::path_parts parts = cadensav::split_path(c.path);
        EXPECT_EQ(parts.drive, c.drive);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

TEST(SplitPath, CutsDirectoryToItsFirst65Characters) {
    const std::string directory = "\\" + std::string(70, 'D') + "\\";
    const cadensav::path_parts parts = cadensav::split_path("C:" + directory + "X.EXE");
    EXPECT_EQ(parts.directory, directory.substr(0, 65));
    EXPECT_EQ(parts.name, "X");
    EXPECT_EQ(parts.extension, ".EXE");
}

// Random paths from the characters that matter to the rule: the parts never
// exceed their lengths, and a path that needs no cut is the parts put together.
TEST(SplitPath, KeepsLimitsAndLosesNothingUncut) {
    std::mt19937 random(437);
    const std::string alphabet = "\\/.: Aa1";
    for (int round = 0; round < 20000; ++round) {
        std::string path(random() % 100, ' ');
        for (char& c : path) c = alphabet[random() % alphabet.size()];
        SCOPED_TRACE(path);
        const cadensav::path_parts parts = cadensav::split_path(path);
        ASSERT_LE(parts.drive.size(), 2u);
        ASSERT_LE(parts.directory.size(), 65u);
        ASSERT_LE(parts.name.size(), 8u);
        ASSERT_LE(parts.extension.size(), 4u);
        ASSERT_TRUE(parts.extension.empty() || parts.extension[0] == '.');
        ASSERT_EQ(parts.name.find_first_of("\\/"), std::string::npos);
        ASSERT_EQ(parts.extension.find_first_of("\\/"), std::string::npos);
        ASSERT_FALSE(parts.drive.size() == 1);

        const std::string looked_at = path.substr(std::min(path.find_first_not_of(' '), path.size()));
        const std::string together = parts.drive + parts.directory + parts.name + parts.extension;
        if (looked_at.size() <= 80 && cadensav::directory_fits(path) && parts.name.size() < 8 &&
            parts.extension.size() < 4) {
            ASSERT_EQ(together, looked_at);
        }
    }
}

TEST(UpperCase, ChangesLettersAToZOnly) {
    EXPECT_EQ(cadensav::upper_case("c:\\fprot\\f-prot.exe"), "C:\\FPROT\\F-PROT.EXE");
    EXPECT_EQ(cadensav::upper_case("/d-2"), "/D-2");
    // The neighbours of the two letter ranges, and code page 437 letters.
    EXPECT_EQ(cadensav::upper_case("@[`{az"), "@[`{AZ");
    EXPECT_EQ(cadensav::upper_case("\x84\x81\x94\xE1"), "\x84\x81\x94\xE1");
    EXPECT_EQ(cadensav::upper_case(""), "");
}

TEST(PathTooLong, RefusesMoreThan79Characters) {
    const std::string fits = "C:\\" + std::string(50, 'D') + "\\" + std::string(25, 'N');
    ASSERT_EQ(fits.size(), 79u);
    EXPECT_FALSE(cadensav::path_too_long(fits));
    EXPECT_TRUE(cadensav::path_too_long(fits + "N"));
    EXPECT_FALSE(cadensav::path_too_long("C:\\FPROT\\F-PROT"));
}

TEST(PathTooLong, RefusesDirectoryPartThatWouldBeCut) {
    // 65 characters of directory part are kept whole, 66 would be cut.
    const std::string at_limit = "C:\\" + std::string(63, 'D') + "\\F-PROT";
    const std::string over_limit = "C:\\" + std::string(64, 'D') + "\\F-PROT";
    EXPECT_FALSE(cadensav::path_too_long(at_limit));
    EXPECT_TRUE(cadensav::path_too_long(over_limit));
    EXPECT_LE(over_limit.size(), 79u);
}

TEST(DirectoryFits, TellsWhetherTheCutsChangeDriveAndDirectory) {
    EXPECT_TRUE(cadensav::directory_fits("C:\\TOOLS\\CADENSAV.EXE"));
    EXPECT_TRUE(cadensav::directory_fits("C:\\TOOLS\\AVERYLONGNAME.EXE"));  // name cut only
    EXPECT_FALSE(cadensav::directory_fits("C:\\" + std::string(70, 'D') + "\\CADENSAV.EXE"));
    // The last separator lies beyond the 80 characters looked at.
    EXPECT_FALSE(cadensav::directory_fits("C:\\" + std::string(60, 'D') + "\\" + std::string(20, 'E') + "\\X"));
}

TEST(JoinToDirectory, AddsBackslashEvenAfterOne) {
    EXPECT_EQ(cadensav::join_to_directory("C:\\WORK", "FPROT"), "C:\\WORK\\FPROT");
    EXPECT_EQ(cadensav::join_to_directory("C:\\WORK", "\\FPROT"), "C:\\WORK\\\\FPROT");
    EXPECT_EQ(cadensav::join_to_directory("C:\\", "FPROT"), "C:\\\\FPROT");
}

struct log_name_case {
    const char* text;
    const char* scanner_path;
    const char* log_name;
};

const log_name_case log_name_cases[] = {
    {"C:\\WORK", "C:\\FPROT\\F-PROT", "C:\\WORK\\F-PROT.!LG"},
    {"C:\\", "C:\\F-PROT", "C:\\F-PROT.!LG"},
    {"D:\\KEEP\\", "C:\\FPROT\\F-PROT.EXE", "D:\\KEEP\\F-PROT.!LG"},
    {"C:\\WORK", "C:\\TOOLS\\DRYRUNNR.EXE", "C:\\WORK\\DRYRUNNR.!LG"},
    // The scanner's name part as split_path cuts it.
    {"C:\\WORK", "C:\\TOOLS\\DRYRUNNRX.EXE", "C:\\WORK\\DRYRUNNR.!LG"},
};

TEST(DefaultLogName, IsScannerNameWithLogExtension) {
    for (const log_name_case& c : log_name_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cadensav::default_log_name(c.text, c.scanner_path), c.log_name);
    }
}

struct probe_case {
    probe_mode before;
    bool directory_part_entered;
    bool whole_path_entered;
    probe_mode after;
    bool directory_missing;
};

const probe_case probe_cases[] = {
    // A first probe tells a directory from anything else and reports nothing.
    {probe_mode::first, true, true, probe_mode::folder, false},
    {probe_mode::first, true, false, probe_mode::file, false},
    {probe_mode::first, false, false, probe_mode::file, false},
    // The whole path is still tried after a directory part that could not be
    // entered, and decides.
    {probe_mode::first, false, true, probe_mode::folder, false},
    // Later probes: any path with an existing directory part leaves folder.
    {probe_mode::file, true, true, probe_mode::folder, false},
    {probe_mode::file, true, false, probe_mode::folder, false},
    {probe_mode::folder, true, true, probe_mode::folder, false},
    {probe_mode::folder, true, false, probe_mode::folder, false},
    // and a missing directory part is reported.
    {probe_mode::file, false, false, probe_mode::file, true},
    {probe_mode::folder, false, false, probe_mode::folder, true},
    {probe_mode::folder, false, true, probe_mode::folder, true},
};

TEST(ProbeMode, FollowsStateTable) {
    for (const probe_case& c : probe_cases) {
        SCOPED_TRACE(::testing::Message() << "before " << static_cast<int>(c.before) << " directory "
                                          << c.directory_part_entered << " whole " << c.whole_path_entered);
        const cadensav::probe_outcome outcome =
            cadensav::next_probe_mode(c.before, c.directory_part_entered, c.whole_path_entered);
        EXPECT_EQ(outcome.directory_missing, c.directory_missing);
        EXPECT_EQ(outcome.mode, c.after);
    }
}

TEST(ProbeDirectory, DropsClosingSeparatorButKeepsRoot) {
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"C:\\FPROT\\F-PROT.EXE", "\\FPROT"},
        {"C:\\FPROT\\", "\\FPROT"},
        {"C:/FPROT/F-PROT", "/FPROT"},
        {"C:\\F-PROT", "\\"},
        {"C:\\", "\\"},
        {"C:FPROT", ""},
        {"C:\\FPROT\\..", "\\FPROT\\.."},
        {"C:\\WORK\\\\FPROT", "\\WORK\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(cadensav::probe_directory(cadensav::split_path(c.path)), c.directory);
    }
}

TEST(DriveNumber, CountsFromAAndRefusesOtherCharacters) {
    EXPECT_EQ(cadensav::drive_number("A:"), 0);
    EXPECT_EQ(cadensav::drive_number("C:"), 2);
    EXPECT_EQ(cadensav::drive_number("Z:"), 25);
    EXPECT_EQ(cadensav::drive_number(""), -1);
    EXPECT_EQ(cadensav::drive_number("c:"), -1);  // paths are upper-cased before a probe
    EXPECT_EQ(cadensav::drive_number("@:"), -1);
    EXPECT_EQ(cadensav::drive_number("[:"), -1);
    EXPECT_EQ(cadensav::drive_number("1:"), -1);
}

}  // namespace
