// The MS-DOS scheduler on a FAT disk image, whose files have real attributes
// (a host folder that DOSBox mounts shows every file as archive only). DOSBox
// sets no attribute that a program asks for, on any drive, and the
// scheduler does not take that for done: a read-only log cannot be made
// writable, 200 before the scan, the log left as it was; every other log's
// attributes stay as they were across the stamp, which then goes into the
// old file. A hidden or a system log counts as absent, so that the run is
// due within its interval; a hidden checkout program beside the scheduler
// takes no scanner's place.
#include "dosbox_fixture.hpp"

namespace e2e {
namespace {

class MsdosAttributes : public dosbox_test {};

TEST_F(MsdosAttributes, LogsKeepTheirAttributesHiddenOnesCountAsAbsentAndAHiddenCheckoutProgramIsNotFound) {
    const fat_image& disk = images.emplace_back(make_fat_image('E', scratch / "DISK.IMG"));
    const std::string checkout = read_file(msdos_program_path("DRYRUNNR.EXE"));
    put_on_image(disk, "CADENSAV.EXE", read_file(msdos_program_path("CADENSAV.EXE")));
    put_on_image(disk, "FPROT\\F-PROT.EXE", checkout);
    put_on_image(disk, "DRYRUNNR.EXE", checkout);
    mark_on_image(disk, "DRYRUNNR.EXE", "+h");
    // Stamped an hour before the tests' clock (not due within a day), or a month.
    const std::string today = linux_record("2026-06-01 09:15:00"), month_ago = linux_record("2026-05-01 10:15:00");
    const struct {
        std::string name, record, changes, marks, typed;
        int errorlevel;
        std::string says;
    } cases[] = {
        {"PLAIN", month_ago, "+a", "A", "0\r", 0, "F-PROT found no viruses."},
        {"READONLY", month_ago, "+r -a", "R", "x", 200, "Could not make E:\\READONLY.!LG a read and write file"},
        {"HIDDEN", today, "+h -a", "H", "0\r", 0, "F-PROT found no viruses."},
        {"SYSTEM", today, "+s +a", "AS", "0\r", 0, "F-PROT found no viruses."},
    };
    for (const auto& c : cases) {
        put_on_image(disk, c.name + ".!LG", c.record);
        mark_on_image(disk, c.name + ".!LG", c.changes);
        ASSERT_EQ(marks_on_image(disk, c.name + ".!LG"), c.marks);
        add_case(c.name, c.typed, "E:\\CADENSAV.EXE E:\\FPROT E:\\" + c.name + ".!LG /D-1");
    }
    // From E:\ the default log is E:\F-PROT.!LG, or E:\DRYRUNNR.!LG for the
    // checkout program.
    add_case_from('E', "BESIDE", "0\r", "E:\\CADENSAV.EXE E:\\FPROT /D-1");
    run_batch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_ended(c.name, c.errorlevel, c.says);
        const std::string log = read_from_image(disk, c.name + ".!LG").value_or("");
        EXPECT_EQ(log.size(), 20u);
        EXPECT_EQ(log != c.record, c.errorlevel == 0) << "stamped only by a clean scan";
        EXPECT_EQ(marks_on_image(disk, c.name + ".!LG"), c.marks);
    }
    EXPECT_EQ(result("BESIDE").errorlevel, 0) << result("BESIDE").out;
    EXPECT_EQ(read_from_image(disk, "F-PROT.!LG").value_or("").size(), 20u);
    EXPECT_FALSE(read_from_image(disk, "DRYRUNNR.!LG")) << "the hidden checkout program ran";
    EXPECT_EQ(damage_on_image(disk), "");
}

}  // namespace
}  // namespace e2e
