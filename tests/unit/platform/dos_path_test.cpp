/*
 * Checks how DOS path text is taken apart and put together again. A path splits into a drive
 * number and the rest, the rest is resolved against the current directory into a list of names,
 * and a drive number and such a list give back the full text. Separators may be typed as slashes
 * or backslashes.
 */
#include "platform/dos_path.hpp"

#include <gtest/gtest.h>

namespace {

using dos::path::resolve;
using names = std::vector<std::string>;

// Drives count from A as 0, so C is 2 and a lower-case d is 3. The answer -1 means that no letter
// and colon lead the text.
TEST(DosPath, SplitDrive) {
    EXPECT_EQ(dos::path::split_drive("C:\\X").drive, 2);
    EXPECT_EQ(dos::path::split_drive("d:x").drive, 3);
    EXPECT_EQ(dos::path::split_drive("d:x").rest, "x");
    EXPECT_EQ(dos::path::split_drive("\\X").drive, -1);
    EXPECT_EQ(dos::path::split_drive("1:X").drive, -1);
    EXPECT_EQ(dos::path::split_drive("").drive, -1);
}

// An empty list is the root, while nullopt refuses the path. From WORK, the first of three ".."
// drops WORK and the other two find nothing left to drop, so X ends up in the root.
TEST(DosPath, Resolve) {
    const names work{"WORK"};
    struct row {
        const char* rest;
        std::optional<names> want;
    } rows[] = {
        {"\\FPROT", names{"FPROT"}},
        {"FPROT", names{"WORK", "FPROT"}},
        {"", names{"WORK"}},
        {"\\", names{}},
        {"\\WORK\\\\FPROT\\", names{"WORK", "FPROT"}},  // doubled separators collapse
        {"/a/b", names{"a", "b"}},
        {"..\\..\\..\\X", names{"X"}},  // never above the root
        {".\\X\\.", names{"WORK", "X"}},
        {"\\A\\..\\B", names{"B"}},
        {"F*.EXE", std::nullopt},
        {"A?B", std::nullopt},
        {"A:B", std::nullopt},
        {"A\x01", std::nullopt},
    };
    for (const row& r : rows) EXPECT_EQ(resolve(work, r.rest), r.want) << r.rest;
}

TEST(DosPath, WithBackslashesTurnsSlashesAndCollapsesDoubledSeparators) {
    const struct {
        const char* typed;
        const char* shown;
    } rows[] = {
        {"C:\\FPROT\\F-PROT", "C:\\FPROT\\F-PROT"},
        {"C:/FPROT\\F-PROT", "C:\\FPROT\\F-PROT"},
        {"Z:/\\F-PROT", "Z:\\F-PROT"},
        {"C://WORK//F-PROT.!LG", "C:\\WORK\\F-PROT.!LG"},
        {"FPROT/F-PROT", "FPROT\\F-PROT"},
        {"/", "\\"},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(dos::path::with_backslashes(r.typed), r.shown) << r.typed;
}

TEST(DosPath, DirectoryText) {
    EXPECT_EQ(dos::path::directory_text(2, {}), "C:\\");
    EXPECT_EQ(dos::path::directory_text(3, {"KEEP", "LOGS"}), "D:\\KEEP\\LOGS");
}

}  // namespace
