// The walk's way back up through folders it had to close: a folder moved
// while the walk was below it is passed over, said once, and the walk goes on
// with the rest of the tree. The moves are made from the walk's own call for
// the deepest file, so each happens at one known point of the walk.
#include "fprot/host.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A chain deeper than the folders the walk holds open.
constexpr int depth = 40;

std::string level(int i) { return (i < 10 ? "d0" : "d") + std::to_string(i); }

// The path of the chain's folder at level n (0: the top).
std::string chain(const std::string& top, int n) {
    std::string path = top;
    for (int i = 1; i <= n; ++i) path += "/" + level(i);
    return path;
}

void write(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

struct moved_case {
    const char* name;
    std::vector<int> levels_moved;      // out of the tree, while the walk is at the bottom
    bool replaced;                      // then the folders down to level 3 made again, with a file of level 3's name
    std::vector<std::string> files;     // the names the walk gives, in order
    std::vector<std::string> problems;  // paths below the top
};

// Listed by its name, not its bytes.
void PrintTo(const moved_case& c, std::ostream* out) { *out << c.name; }

class TreeWalkMovedFolder : public ::testing::TestWithParam<moved_case> {
protected:
    void SetUp() override {
        char base[] = "/tmp/fprot-walk.XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        scratch = base;
        top = scratch + "/top";
        std::filesystem::create_directories(chain(top, depth));
        write(chain(top, depth) + "/bottom.txt");
        write(chain(top, 3) + "/zz-below.txt");
        write(top + "/zz-top.txt");
        std::filesystem::create_directory(scratch + "/elsewhere");
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }

    std::string scratch, top;
};

TEST_P(TreeWalkMovedFolder, IsPassedOverAndTheRestIsWalked) {
    const moved_case& c = GetParam();
    std::vector<std::string> files, problems;
    const fprot::host::walk_calls calls{
        .file =
            [&](const fprot::host::walked_file& f) {
                files.push_back(f.name);
                if (f.name != "bottom.txt") return;
                // Deepest first, so that each path still leads to its folder.
                for (auto n = c.levels_moved.rbegin(); n != c.levels_moved.rend(); ++n)
                    std::filesystem::rename(chain(top, *n), scratch + "/elsewhere/" + level(*n));
                if (c.replaced) {
                    std::filesystem::create_directories(chain(top, 3));
                    write(chain(top, 3) + "/zz-below.txt");
                }
            },
        .problem = [&](const fprot::host::walk_problem& p) { problems.push_back(p.path.substr(top.size())); },
        .stop = [] { return false; },
    };
    const fprot::host::file_systems_ptr systems = fprot::host::open_file_systems({});
    fprot::host::walk(top, calls, *systems);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(problems, c.problems);
}

std::string below(int n) { return chain("", n); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeWalkMovedFolder,
    ::testing::Values(
        moved_case{"NothingMoved", {}, false, {"bottom.txt", "zz-below.txt", "zz-top.txt"}, {}},
        // Walked whole through its descriptor; the folder above is found again by name.
        moved_case{"AFolderWalkedWholeBeforeTheWayBack", {5}, false, {"bottom.txt", "zz-below.txt", "zz-top.txt"}, {}},
        // The way back leads through a folder that is gone: it is passed over.
        moved_case{"AFolderOnTheWayBack", {2, 5}, false, {"bottom.txt", "zz-top.txt"}, {below(2)}},
        // Names alone would lead into the new folders: the device and inode do not.
        moved_case{
            "AFolderOnTheWayBackReplacedByAnotherOfItsName", {2, 5}, true, {"bottom.txt", "zz-top.txt"}, {below(2)}}),
    [](const ::testing::TestParamInfo<moved_case>& info) { return std::string(info.param.name); });

}  // namespace
