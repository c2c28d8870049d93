// A scan killed as it hands the engine its folder leaves its run folder in
// the cache folder with an engine folder of root's own; the next scan removes
// it, and its own, and leaves nothing.
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "front_end_command.hpp"
#include "harness/text_of_tests.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class KilledScan : public suite_test {
protected:
    void SetUp() override {
        copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
        copy_program("fprot-engine", scratch / "c/fprot", "fprot-engine");
        scratch.write("db/suite.ndb",
                      "Cadensav.Test.Killed:0:*:" + hex_of(std::string("CADENSAV-KILLED-") + "RUN") + "\n");
        scratch.write("c/data/plain.txt", "nothing to find\n");
        scratch.make_dir("cache");
    }

    run_result scan(const char* faults) {
        command cmd = front_end_command(program("cadensav", {}), scratch, {"C:\\DATA"});
        if (faults != nullptr) cmd.env.set("SUITE_FAULTS", faults);
        return run_piped(cmd, {.timeout = 60s});
    }

    // The run folders in the cache folder.
    std::vector<std::string> run_folders() const {
        std::vector<std::string> runs;
        for (const std::string& name : list_dir(scratch / "cache/cadensav"))
            if (name.compare(0, 4, "run.") == 0) runs.push_back(name);
        return runs;
    }
};

TEST_F(KilledScan, AtTheEnginesHandOverLeavesARunFolderTheNextScanRemoves) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to hand the engine its folder";
    const run_result killed = scan("fchown:1:kill");
    ASSERT_EQ(killed.status, killed_by(SIGKILL)) << killed.out << killed.err;
    const std::vector<std::string> left = run_folders();
    ASSERT_EQ(left.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((scratch / "cache/cadensav/" + left.front() + "/engine").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the engine's folder was handed over before the kill";

    const run_result next = scan(nullptr);
    EXPECT_EQ(next.status, exited(0)) << next.out << next.err;
    EXPECT_EQ(run_folders(), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e
