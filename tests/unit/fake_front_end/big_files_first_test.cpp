// The order the engine is handed files in: the files of 1 MiB and more,
// the largest first, as many as the run may hold open, then the rest in
// walk order, each file once, whether or not the progress line is shown.
#include "front_end_fixture.hpp"

namespace fake_front_end {
namespace {

constexpr std::size_t mib = 1 << 20;

class BigFilesFirst : public FrontEndOnTheFakeHost {
protected:
    // A tree whose walk order (byte order of names) is not the order of sizes.
    void make_tree() {
        const struct {
            const char* name;
            std::size_t size;
        } files[] = {
            {"a.txt", 10},  {"b.bin", 2 * mib}, {"c.txt", 20},      {"d.bin", 3 * mib},
            {"e.bin", mib}, {"f.bin", mib - 1}, {"g.bin", 2 * mib},
        };
        for (const auto& f : files) fprot::fake::put_file("/c/t/" + std::string(f.name), std::string(f.size, 'x'));
    }
    static std::vector<std::string> paths(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const std::string& n : names) out.push_back("/c/t/" + n);
        return out;
    }
};

TEST_F(BigFilesFirst, TheEngineGetsTheLargestFilesFirstThenTheRestInWalkOrder) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "progress line shown" : "output redirected");
        fprot::fake::reset();
        fprot::fake::set_terminal(terminal);
        make_tree();
        s.recheck_days = 0;
        const scan_result r = scan({"C:\\T"});
        EXPECT_EQ(r.errorlevel, 0) << r.out;
        // On a terminal the summary is wrapped to its columns.
        EXPECT_NE(r.out.find("Scanned 7 files: 0 infected, 0 suspicious, 0 errors;"), std::string::npos) << r.out;
        // Of equal sizes (b and g), the first walked; f is a byte short of 1 MiB.
        EXPECT_EQ(fprot::fake::scanned(), paths({"d.bin", "b.bin", "g.bin", "e.bin", "a.txt", "c.txt", "f.bin"}));
        EXPECT_EQ(fprot::fake::open_handles(), 0);
    }
}

TEST_F(BigFilesFirst, NoMoreGoFirstThanTheRunMayHoldOpen) {
    make_tree();
    fprot::fake::set_open_room(2);
    s.recheck_days = 0;
    const scan_result r = scan({"C:\\T"});
    EXPECT_TRUE(says(r, summary_of(7, 0))) << r.out;
    EXPECT_EQ(fprot::fake::scanned(), paths({"d.bin", "b.bin", "a.txt", "c.txt", "e.bin", "f.bin", "g.bin"}));
}

TEST_F(BigFilesFirst, ABigFileRememberedCleanIsPassedOverUnreadTheNextRun) {
    make_tree();
    fprot::fake::plant_answer("/c/t/d.bin", fprot::fake::answer::found, "Fake.Virus");
    const scan_result first = scan({"C:\\T", "/LIST"});
    EXPECT_EQ(first.errorlevel, 3) << first.out;
    EXPECT_TRUE(says(first, "C:\\t\\d.bin  Infection: Fake.Virus")) << first.out;
    fprot::fake::set_clock(fprot::fake::clock() + 3 * hour_ns);
    const std::size_t handed = fprot::fake::scanned().size();
    const scan_result next = scan({"C:\\T", "/LIST"});
    EXPECT_TRUE(says(next, "C:\\t\\b.bin  OK (unchanged, checked 2030-01-01)")) << next.out;
    // Only the infected file is handed again.
    EXPECT_EQ(std::vector<std::string>(fprot::fake::scanned().begin() + handed, fprot::fake::scanned().end()),
              paths({"d.bin"}));
    EXPECT_EQ(fprot::fake::open_handles(), 0);
}

}  // namespace
}  // namespace fake_front_end
