// The MS-DOS scheduler from a current folder of 74 characters, as deep as
// DOSBox lets a folder go (DOS's own limit is 64): a path made from it is too
// long for the scheduler, which says so and ends with 202, byte for byte as
// the Linux build does from the same folder.
#include "dosbox_fixture.hpp"

namespace e2e {
namespace {

class MsdosDeepFolder : public dosbox_test {};

TEST_F(MsdosDeepFolder, PathsFromAFolderOf74CharactersAreTooLongAsOnLinux) {
    std::string deep;  // \ABCDEFG1\...\ABCDEFG8: "C:" and 72 more
    for (char level = '1'; level <= '8'; ++level) deep += std::string("\\ABCDEFG") + level;
    ASSERT_EQ(deep.size() + 2, 74u);
    std::string host_folder = deep.substr(1);
    for (char& c : host_folder) c = c == '\\' ? '/' : c;
    scratch.make_dir(host_folder);
    const struct {
        std::string name;
        std::vector<std::string> words;
    } cases[] = {
        {"JOINED", {"FPROT", "/D-1"}},       // the scanner path joined to the folder
        {"DEFAULT", {"C:\\FPROT", "/D-1"}},  // the default log in the folder
    };
    batch.push_back("CD " + deep);
    for (const auto& c : cases) {
        std::string line = "C:\\CADENSAV.EXE";
        for (const std::string& w : c.words) line += " " + w;
        add_case_from('C', c.name, "x", line);
    }
    run_batch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result host = linux_program("cadensav", c.words, "x", default_clock, host_folder);
        EXPECT_EQ(host.status, exited(202)) << host.err;
        const dos_result dos = result(c.name);
        EXPECT_EQ(dos.errorlevel, 202) << dos.out;
        EXPECT_EQ(dos.out, as_dos_text(host.err + host.out));
    }
}

}  // namespace
}  // namespace e2e
