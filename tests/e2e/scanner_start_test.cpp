// How the scanner is started: by its path, which a script then sees as its
// own name ($0), where no user but root and the running user can change a
// folder on the way; from the descriptor it was found by everywhere else, so
// that another user who can change a folder has no name left to swap.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "suite_fixture.hpp"

namespace e2e {
namespace {

constexpr uid_t nobody_id = 65534;

// A folder of the running user's right below /tmp: / and /tmp are root's and
// /tmp is sticky, so its way from / is one only root and the running user
// can change, wherever the suite's own temporary folder lies.
class kept_folder {
public:
    kept_folder() {
        std::string name = "/tmp/e2e-start-XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp in /tmp";
            return;
        }
        path_ = name;
        set_mode(path_, 0755);
    }
    ~kept_folder() {
        if (!path_.empty()) remove_tree(path_);
    }
    kept_folder(const kept_folder&) = delete;
    kept_folder& operator=(const kept_folder&) = delete;

    const std::string& path() const { return path_; }
    std::string make_dir(const std::string& relative, mode_t mode = 0755) const {
        const std::string folder = path_ + "/" + relative;
        make_dirs(folder, mode);
        return folder;
    }

private:
    std::string path_;
};

class ScannerStart : public suite_test {
protected:
    // The scheduler with the scanner folder E:\<folder>, drive E: the kept folder.
    command start(const std::string& folder) {
        command cmd = program("cadensav", {"E:\\" + folder, "/D-0"});
        cmd.env.drives({{'C', scratch / "c"}, {'E', kept.path()}});
        return cmd;
    }

    // The fake scanner in the folder.
    fake_scanner scanner_in(const std::string& folder) { return make_fake_scanner(folder, scratch / "records"); }

    // The scanner ran once and saw the name it was started by: its path, or a descriptor's.
    void expect_started_by(const command& cmd, const fake_scanner& fprot, bool by_path) {
        const run_result r = run_piped(cmd);
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(fprot.runs(), 1);
        if (by_path)
            EXPECT_EQ(fprot.name(), fprot.path);
        else
            EXPECT_EQ(fprot.name().rfind("/dev/fd/", 0), 0u) << fprot.name();
    }

    kept_folder kept;
};

// A wrapper that finds its files by $(dirname "$0") works again where
// nothing on the way can be swapped by another user.
TEST_F(ScannerStart, AScriptOnAWayOnlyRootAndTheUserCanChangeSeesItsOwnPathAsItsName) {
    const struct {
        const char* name;
        const char* folder;
        mode_t mode;
    } cases[] = {
        {"a folder of the user's", "fprot", 0755},
        // Another user may add names there, but not take the user's away.
        {"a sticky folder of the user's that others may write", "shared", 01777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_started_by(start(c.folder), scanner_in(kept.make_dir(c.folder, c.mode)), true);
    }
}

TEST_F(ScannerStart, AScannerOnAWayAnotherUserCanChangeIsStartedFromItsDescriptor) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for folders of another user";
    // Each changes kept/<folder>, which holds the scanner's folder FPROT: the
    // one thing on the way that another user can change.
    const struct {
        const char* name;
        const char* folder;
        std::function<void(const std::string& folder)> change;
        bool without_openat2 = false;
    } cases[] = {
        {"a folder its group may write", "group", [](const std::string& f) { set_mode(f, 0775); }},
        {"a folder others may write", "others", [](const std::string& f) { set_mode(f, 0757); }},
        {"a folder an ACL lets another user write", "acl",
         [](const std::string& f) {
             const run_result r = run_piped({.program = "/usr/bin/setfacl", .args = {"-m", "u:nobody:rwx", f}});
             EXPECT_EQ(r.status, exited(0)) << r.err;
         }},
        {"a folder of another user's", "theirs",
         [](const std::string& f) { EXPECT_EQ(::chown(f.c_str(), nobody_id, nobody_id), 0); }},
        {"a sticky folder of another user's", "their_sticky",
         [](const std::string& f) {
             set_mode(f, 01777);
             EXPECT_EQ(::chown(f.c_str(), nobody_id, nobody_id), 0);
         }},
        // Nothing changed, but the path cannot be opened anew with no link on the way.
        {"a kernel without openat2", "plain", [](const std::string&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.folder;
        const fake_scanner fprot = scanner_in(kept.make_dir(folder + "/fprot"));
        c.change(kept.path() + "/" + folder);
        command cmd = start(folder + "\\FPROT");
        cmd.without_openat2 = c.without_openat2;
        expect_started_by(cmd, fprot, false);
    }
}

// Owners and modes on FUSE are what its daemon says: root's and unwritable
// by others here, and still no way to start by.
TEST_F(ScannerStart, AScannerOnAFuseFileSystemIsStartedFromItsDescriptor) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to mount a FUSE file system";
    if (!exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse here";
    const std::string shown = kept.make_dir("shown");
    const fake_scanner fprot = scanner_in(shown);
    const std::string mount_point = kept.make_dir("fuse");
    const fuse_mount fuse(SUITE_PASSTHROUGH_FS, {shown, mount_point}, mount_point);
    ASSERT_TRUE(fuse.mounted()) << "the passthrough file system (python3-fusepy) did not mount";
    struct stat folder {};
    ASSERT_EQ(::stat((kept.path() + "/fuse").c_str(), &folder), 0);
    ASSERT_EQ(folder.st_uid, 0u);
    ASSERT_EQ(folder.st_mode & 07777, 0755u);
    expect_started_by(start("FUSE"), fprot, false);
}

}  // namespace
}  // namespace e2e
