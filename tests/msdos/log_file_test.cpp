// The MS-DOS build's log file where it cannot be written: a log on a
// read-only drive (a CD-ROM drive in DOSBox) cannot be made read-write (200,
// before any scan), a log that cannot be made there after a clean scan ends
// with 201 in the wording for a named and for the default log, and the quick
// checker reads a read-only log as it is. On a full disk the stamp fails with
// 201 and the old record stands.
#include "dosbox_fixture.hpp"
#include "program_texts.hpp"

namespace e2e {
namespace {

class MsdosLogFile : public dosbox_test {};

TEST_F(MsdosLogFile, ALogOnAReadOnlyDriveEndsWith200BeforeTheScanOr201AfterIt) {
    read_only_drive = "CD";
    scratch.make_dir("CD/FPROT");
    copy_program("DRYRUNNR.EXE", "CD/FPROT/F-PROT.EXE");
    const std::string stamped = linux_record();
    ASSERT_EQ(stamped.size(), 20u);
    scratch.write("CD/STAMPED.!LG", stamped);
    const struct {
        std::string name;
        char drive;  // the current drive of the run
        std::string typed, line;
        int errorlevel;
        std::string says;
        bool scanned;
    } cases[] = {
        {"READONLY", 'C', "x", "CADENSAV.EXE C:\\FPROT D:\\STAMPED.!LG /D-1", 200,
         "Could not make D:\\STAMPED.!LG a read and write file\r\n"
         "                      Please contact your PC or LAN Manager.\r\n",
         false},
        {"NAMED", 'C', "0\rx", "CADENSAV.EXE C:\\FPROT D:\\NEW.!LG /D-0", 201,
         "          Cannot open the Log File D:\\NEW.!LG\r\n"
         "                       Please contact your PC or LAN Manager.\r\n",
         true},
        {"DEFAULT", 'D', "0\rx", "C:\\CADENSAV.EXE D:\\FPROT /D-0", 201,
         "          Can not open the Log File D:\\F-PROT.!LG\r\n"
         "                        Please contact your PC or LAN Manager.\r\n",
         true},
    };
    for (const auto& c : cases) {
        if (c.drive == 'C')
            add_case(c.name, c.typed, c.line);
        else
            add_case_from(c.drive, c.name, c.typed, c.line);
    }
    add_case("QUICK", "", "CADNQ.EXE D:\\STAMPED.!LG /D-1");
    run_batch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dos_result r = expect_ended(c.name, c.errorlevel, c.says);
        EXPECT_EQ(r.out.find("Command line received") != std::string::npos, c.scanned) << r.out;
    }
    const dos_result quick = result("QUICK");
    EXPECT_EQ(quick.errorlevel, 0) << quick.out;
    EXPECT_NE(quick.out.find(as_dos_text(quick_date_not_exceeded)), std::string::npos) << quick.out;
    EXPECT_EQ(read_file(scratch / "CD/STAMPED.!LG"), stamped);
    EXPECT_FALSE(exists(scratch / "CD/NEW.!LG"));
    EXPECT_FALSE(exists(scratch / "CD/F-PROT.!LG"));
}

// A FAT floppy with no byte free (DOSBox counts a write there as done, and
// its bytes land on no cluster): the old record stands, the disk stays whole.
TEST_F(MsdosLogFile, OnAFullDiskTheStampFailsWith201AndTheOldRecordStands) {
    const fat_image& disk = images.emplace_back(make_fat_image('E', scratch / "FULL.IMG"));
    const std::string old_record = linux_record("2026-05-01 10:15:00");
    ASSERT_EQ(old_record.size(), 20u);
    put_on_image(disk, "F-PROT.!LG", old_record);
    fill_image(disk);
    add_case("FULL", "0\rx", "CADENSAV.EXE C:\\FPROT E:\\F-PROT.!LG /D-1");
    run_batch();
    const dos_result r = expect_ended("FULL", 201, "          Cannot open the Log File E:\\F-PROT.!LG\r\n");
    EXPECT_EQ(r.out.find("F-PROT found no viruses."), std::string::npos) << r.out;
    EXPECT_EQ(read_from_image(disk, "F-PROT.!LG"), old_record);
    EXPECT_EQ(damage_on_image(disk), "");
}

}  // namespace
}  // namespace e2e
