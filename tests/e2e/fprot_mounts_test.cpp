// What the front end's walk goes into: file systems mounted inside a drive
// (proc, sysfs, a tmpfs, bind mounts of the disk's own, and a FUSE file
// system of nobody's whose daemon answers nothing or serves a marked file),
// each scan run as root in a mount
// namespace of its own, so that nothing it mounts reaches the host or is
// left mounted, however the test ends. A pseudo file system is never
// entered, a FUSE one only when FPROT_FILE_SYSTEMS lets it, a local one
// always; a mount point passed over is listed once and is no error, a target
// on one is.
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "front_end_command.hpp"
#include "harness/text_of_tests.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Built here, so that no file of the suite carries it whole.
const std::string marker = std::string("CADENSAV-TEST-") + "MOUNTS-MARKER-3b7e";
const std::string infected = "x " + marker + " x\n";
const std::string finding = "  Infection: Cadensav.Test.Mounts.UNOFFICIAL";

const std::string passed_over_fuse = "  Not scanned: a FUSE file system (fuse.userfs)";

// A run whose shell lines may mount in it: in a mount namespace of its own,
// which goes with its last process.
command in_private_mounts(command cmd, const std::vector<std::string>& before) {
    std::vector<std::string> args = {"--mount", "--propagation", "private"};
    args.insert(args.end(), before.begin(), before.end());
    args.push_back(cmd.program);
    args.insert(args.end(), cmd.args.begin(), cmd.args.end());
    cmd.program = "/usr/bin/unshare";
    cmd.args = std::move(args);
    // The intermediate programs need no test clock of their own.
    cmd.env.unset("LD_PRELOAD");
    return cmd;
}

// A word for the shell, as it stands.
std::string quoted(const std::string& word) { return "'" + word + "'"; }

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class WalkMounts : public suite_test {
protected:
    void SetUp() override {
        if (!running_as_root()) GTEST_SKIP() << "needs root, to mount";
        copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
        copy_program("fprot-engine", scratch / "c/fprot", "fprot-engine");
        scratch.write("db/suite.ndb", "Cadensav.Test.Mounts:0:*:" + hex_of(marker) + "\n");
        scratch.make_dir("cache");
        scratch.write("c/data/a.txt", "clean\n");
        scratch.make_dir("c/data/mnt");
        ASSERT_EQ(::chown((scratch / "c/data/mnt").c_str(), 65534, 65534), 0);
        scratch.make_dir("fuse-work");
    }

    command front_end(std::vector<std::string> words) {
        command cmd = front_end_command(program("cadensav", {}), scratch, std::move(words));
        cmd.env.drives({{'C', scratch / "c"}, {'D', scratch / "d"}, {'E', "/dev"}});
        return cmd;
    }

    // The shell lines run first, as root, in the run's own namespace.
    command with_mounts(command cmd, const std::string& lines) {
        return in_private_mounts(std::move(cmd), {"/bin/sh", "-ec", lines + "\nexec \"$@\"", "sh"});
    }

    // Nobody's FUSE file system on C:\DATA\MNT: "sleep" answers nothing,
    // "serve" holds BAD.TXT, marked.
    command with_user_fuse(command cmd, const std::string& mode) {
        return in_private_mounts(std::move(cmd), {"/bin/sh", SUITE_USER_FUSE, scratch / "fuse-work",
                                                  scratch / "c/data/mnt", fuse_log(), mode, infected});
    }

    // The requests nobody's daemon got, one a line.
    std::string fuse_log() const { return scratch / "fuse.log"; }
};

TEST_F(WalkMounts, PseudoFileSystemsInsideADriveArePassedOverAndLocalOnesAreWalked) {
    constexpr int warning = 4;
    system_log_sink sink(scratch / "dev");
    scratch.write("c/data/bad.txt", infected);
    for (const char* folder : {"c/data/proc", "c/data/sys", "c/data/tmp", "c/data/bound"}) scratch.make_dir(folder);
    // Bind mounts of a file and a folder of the disk's own, from outside the drive.
    scratch.write("c/data/bound.txt", "clean\n");
    scratch.write("outside/bad.txt", infected);
    const std::string data = scratch / "c/data", outside = scratch / "outside";
    const std::string lines =
        "mount -t proc proc " + quoted(data + "/proc") + "\n" + "mount -t sysfs sysfs " + quoted(data + "/sys") + "\n" +
        "mount -t tmpfs -o size=1m tmpfs " + quoted(data + "/tmp") + "\n" + "printf '%s' " + quoted(infected) + " >" +
        quoted(data + "/tmp/bad.txt") + "\n" + "mount --bind " + quoted(outside + "/bad.txt") + " " +
        quoted(data + "/bound.txt") + "\n" + "mount --bind " + quoted(outside) + " " + quoted(data + "/bound");
    std::size_t logged = 0;
    for (const bool without_openat2 : {false, true}) {
        SCOPED_TRACE(without_openat2 ? "without openat2" : "with openat2");
        command cmd = with_mounts(front_end({"C:\\DATA", "/LIST"}), lines);
        cmd.private_mounts = sink.mounts();
        cmd.without_openat2 = without_openat2;
        const run_result r = run_piped(cmd, {.timeout = 30s});
        EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
        for (const char* line : {"C:\\data\\proc  Not scanned: a pseudo file system (proc)\n",
                                 "C:\\data\\sys  Not scanned: a pseudo file system (sysfs)\n"})
            EXPECT_EQ(count_of(r.out, line), 1u) << r.out;
        EXPECT_EQ(r.out.find("C:\\data\\proc\\"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("C:\\data\\sys\\"), std::string::npos) << r.out;
        for (const std::string& line :
             {std::string("C:\\data\\a.txt  OK\n"), "C:\\data\\bad.txt" + finding, "C:\\data\\bound.txt" + finding,
              "C:\\data\\bound\\bad.txt" + finding, "C:\\data\\tmp\\bad.txt" + finding})
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        EXPECT_NE(r.out.find("Scanned 5 files: 4 infected, 0 suspicious, 0 errors; 0 not readable by this user, "
                             "0 not scanned whole, 2 mount points passed over.\n"),
                  std::string::npos)
            << r.out;
        std::vector<log_datagram> warnings;
        const std::vector<std::string>& all = sink.wait_for(logged + 7, 5s);
        for (; logged < all.size(); ++logged)
            if (const auto d = parse_log_datagram(all[logged]); d && d->severity == warning) warnings.push_back(*d);
        ASSERT_EQ(warnings.size(), 2u) << r.out;
        EXPECT_EQ(warnings[0].text, "C:\\data\\proc  Not scanned: a pseudo file system (proc)");
        EXPECT_EQ(warnings[1].text, "C:\\data\\sys  Not scanned: a pseudo file system (sysfs)");
    }
}

// Nobody's daemon holds every request for a minute: the walk passes its
// mount over without a request, and the scan ends. (fusermount3 cannot
// mount under the test's filter that takes openat2 away, which keeps new
// privileges from a set-user-ID program: the walk without openat2 keeps out
// by the table's paths alone, which the test of pseudo file systems shows.)
TEST_F(WalkMounts, AUsersFuseMountWhoseDaemonAnswersNothingIsPassedOverUntouched) {
    scratch.write("c/data/zz.txt", infected);
    const run_result r = run_piped(with_user_fuse(front_end({"C:\\DATA"}), "sleep"), {.timeout = 30s});
    EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "C:\\data\\mnt" + passed_over_fuse + "\n"), 1u) << r.out;
    EXPECT_NE(r.out.find("C:\\data\\zz.txt" + finding), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Scanned 2 files: 1 infected, 0 suspicious, 0 errors; 0 not readable by this user, "
                         "0 not scanned whole, 1 mount point passed over.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(fuse_log()), "") << "requests the walk made of nobody's daemon";
}

// A target on a file system passed over is an error, never a clean scan of
// nothing; a drive of /HARD on one is listed, as a mount point inside a
// drive would be.
TEST_F(WalkMounts, ATargetOnAFileSystemPassedOverIsAnError) {
    const std::string data = scratch / "c/data";
    scratch.make_dir("c/data/proc");
    ASSERT_EQ(::symlink("proc", (data + "/link").c_str()), 0);
    enum class mounted { nothing, user_fuse, proc };
    const struct {
        const char* name;
        mounted mount;
        std::vector<std::string> words;
        int errorlevel;
        std::string line;
    } cases[] = {
        {"the mount point",
         mounted::user_fuse,
         {"C:\\DATA\\MNT", "C:\\DATA\\A.TXT"},
         1,
         "C:\\DATA\\MNT" + passed_over_fuse},
        {"a file on it, named in small letters",
         mounted::user_fuse,
         {"c:\\data\\mnt\\bad.txt", "C:\\DATA\\A.TXT"},
         1,
         "c:\\data\\mnt\\bad.txt" + passed_over_fuse},
        {"a mount point reached through a link",
         mounted::proc,
         {"C:\\DATA\\LINK\\SELF", "C:\\DATA\\A.TXT"},
         1,
         "C:\\DATA\\LINK\\SELF  Not scanned: a pseudo file system (proc)"},
        {"a drive on one",
         mounted::nothing,
         {"E:", "C:\\DATA\\A.TXT"},
         1,
         "E:  Not scanned: a pseudo file system (devtmpfs)"},
        {"a file on one",
         mounted::nothing,
         {"E:\\NULL", "C:\\DATA\\A.TXT"},
         1,
         "E:\\NULL  Not scanned: a pseudo file system (devtmpfs)"},
        {"a drive of /HARD on one",
         mounted::nothing,
         {"/HARD"},
         0,
         "E:\\  Not scanned: a pseudo file system (devtmpfs)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command cmd = front_end(c.words);
        if (c.mount == mounted::user_fuse) cmd = with_user_fuse(std::move(cmd), "sleep");
        if (c.mount == mounted::proc) cmd = with_mounts(std::move(cmd), "mount -t proc proc '" + data + "/proc'");
        const run_result r = run_piped(cmd, {.timeout = 30s});
        EXPECT_EQ(r.status, exited(c.errorlevel)) << r.out << r.err;
        EXPECT_EQ(count_of(r.out, c.line + "\n"), 1u) << r.out;
        if (c.errorlevel == 1) {
            EXPECT_NE(r.out.find("Scanned 1 file: 0 infected, 0 suspicious, 1 error;"), std::string::npos) << r.out;
        }
        if (c.mount == mounted::user_fuse) {
            EXPECT_EQ(read_file(fuse_log()), "") << "requests made of nobody's daemon";
        }
    }
}

// FPROT_FILE_SYSTEMS lets the walk into nobody's FUSE file system; a word
// that is no class is said, and the rest of the setting holds.
TEST_F(WalkMounts, AFuseFileSystemIsWalkedWhenTheSettingSaysSo) {
    const struct {
        const char* setting;
        int errorlevel;
        std::string line;
    } cases[] = {
        {"fuse", 3, "C:\\data\\mnt\\bad.txt" + finding},
        {"network", 0, "C:\\data\\mnt" + passed_over_fuse},
        {"nfs, FUSE", 3, "C:\\data\\mnt\\bad.txt" + finding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        command cmd = with_user_fuse(front_end({"C:\\DATA"}), "serve");
        cmd.env.set("FPROT_FILE_SYSTEMS", c.setting);
        const run_result r = run_piped(cmd, {.timeout = 30s});
        EXPECT_EQ(r.status, exited(c.errorlevel)) << r.out << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        const bool said = r.out.find(
                              "F-PROT: FPROT_FILE_SYSTEMS names nfs, which is no class of file systems "
                              "(network and fuse are); it is left out.\n") != std::string::npos;
        EXPECT_EQ(said, std::string(c.setting).find("nfs") != std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace e2e
