// The Windows build's stamp writes a hidden file beside the log and puts it
// in the log's place; a run killed on the way leaves that file. The next
// stamp of the log, holding the run lock, removes the files runs of its user
// left before it began, and nothing else beside the log.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "wine_fixture.hpp"

namespace e2e {
namespace {

constexpr uid_t nobody = 65534;
// Before and after the test's fixed clock.
constexpr time_t long_ago = 1577836800;  // 2020-01-01
constexpr time_t to_come = 1893456000;   // 2030-01-01

class WindowsKilledStamp : public wine_test {
protected:
    // A file beside the log, last written at the time given (seconds since 1970).
    std::string plant(const std::string& name, time_t written) {
        const std::string path = scratch.write("c/work/" + name, "left");
        const struct timespec times[2] = {{written, 0}, {written, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
        return path;
    }
};

TEST_F(WindowsKilledStamp, OnlyTheUsersOwnFilesOfTheLogsPatternWrittenBeforeTheRunGo) {
    const std::string target = scratch.write("c/keep/target", "kept");
    plant(".F-PROT.!LG.new-4242", long_ago);  // a killed run's, before this one began
    std::vector<std::string> kept = {
        ".F-PROT.!LG.new-12ab",  // no process id
        ".F-PROT.!LG.new-",      // none at all
        ".OTHER.!LG.new-42",     // another log's
        ".F-PROT.!LG.new-44",    // written since the run began
        ".F-PROT.!LG.new-45",    // a file of two names
        ".F-PROT.!LG.new-46",    // a folder
    };
    for (std::size_t i = 0; i < 3; ++i) plant(kept[i], long_ago);
    plant(kept[3], to_come);
    plant(kept[4], long_ago);
    ASSERT_EQ(::link((scratch / ("c/work/" + kept[4])).c_str(), (scratch / "c/keep/second").c_str()), 0);
    scratch.make_dir("c/work/" + kept[5]);
    if (running_as_root()) {
        kept.push_back(".F-PROT.!LG.new-47");  // another user's
        ASSERT_EQ(::chown(plant(kept.back(), long_ago).c_str(), nobody, nobody), 0);
    }

    const run_result r = scheduler_answered("/D-0", 0);
    EXPECT_EQ(r.status, exited(0)) << r.out << r.err;
    kept.push_back("F-PROT.!LG");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(list_dir(scratch / "c/work"), kept);
    EXPECT_EQ(read_file(target), "kept");
}

}  // namespace
}  // namespace e2e
