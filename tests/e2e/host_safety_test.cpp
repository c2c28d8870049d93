// What a shared host does to the log and the run, and what must not follow
// from it: a write that fails keeps the old stamp and a reader never sees a
// half-written one; runs started together scan once; a termination request
// during the scan ends the scanner with the run; no path leads out of the
// drives through a link; a folder out of reach is not a missing log.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "program_texts.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Matched whole against a turned-away run's standard output in scans_and_turned_away and
// RunsOfALogWithTheLongestPathScanOnce. A changed word or a missing final newline would make such
// a run count as a scanning one, or as neither kind.
const std::string already_running = "F-PROT virus scanning program is already running.  Not run again.\n";
// The text for the default log, spelled "Can not"; a log named on the command line gets "Cannot"
// and other indentation, as LogThatCannotBeWrittenAfterACleanScanEndsWith201 shows. The tests
// search for it within standard error, since a prompt can stand beside it.
const std::string cannot_open_default_log =
    "          Can not open the Log File C:\\WORK\\F-PROT.!LG\n                        Please contact your PC or LAN "
    "Manager.\n";

// Gone, or a zombie that only waits for init to reap it.
bool process_gone(int pid) {
    // Signal 0 delivers nothing and only asks whether the process can be signalled. A failure of
    // whatever kind counts as gone, so the test must have the right to signal pid, as it has for
    // children of runs under its own user.
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces and parentheses, so the last one ends it. In
    // "812 (cat) Z 1" the state letter stands two characters after that parenthesis.
    const auto close = text.rfind(')');
    // A stat file that vanished or could not be read leaves the text empty, and the answer is then
    // "not gone". Callers that poll simply ask again and get their answer from kill.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// The user and group number that give_to_nobody hands to a path. The places below that write 65534
// outright mean this same owner, so they have to change together.
constexpr uid_t nobody_id = 65534;

// lchown changes a link itself where chown would change its target, and the tests of planted links
// depend on who owns the link. The ASSERT leaves only this helper when it fails; the calling test
// goes on, marked as failed.
void give_to_nobody(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), nobody_id, nobody_id), 0) << path; }

// Results come back in the order of the commands, whichever run ended first. launch::async is
// needed: the default policy may defer a run until get() is called, and then the runs would follow
// one another and never compete for the lock.
std::vector<run_result> run_together(const std::vector<command>& commands) {
    std::vector<std::future<run_result>> started;
    for (const command& cmd : commands)
        started.push_back(std::async(std::launch::async, [cmd] { return run_piped(cmd); }));
    std::vector<run_result> results;
    // get() waits for that run's end and passes on an exception thrown in its thread. Once the
    // loop is over no run is left going.
    for (auto& f : started) results.push_back(f.get());
    return results;
}

// The text in single quotes for the shell.
std::string quoted(const std::string& text) {
    // Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds
    // an escaped quote and opens the string again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The first lines a scanner script needs under the fixed clock: libfaketime
// gives each shell a semaphore and shared memory, which it would leave behind.
const std::string script_start = "#!/bin/sh\nrm -f /dev/shm/sem.faketime_sem_$$ /dev/shm/faketime_shm_$$\n";

// Whole numbers, one a line.
std::vector<int> numbers_in(const std::string& text) {
    // Everything but digits separates, a minus sign included: "12 34\n" gives 12 and 34. When the
    // text ends in a digit, end is npos, substr takes the rest, and the next search from npos
    // finds nothing, which ends the loop. A number too large for int makes stoi throw.
    std::vector<int> numbers;
    std::size_t at = 0;
    while ((at = text.find_first_of("0123456789", at)) != std::string::npos) {
        std::size_t end = text.find_first_not_of("0123456789", at);
        numbers.push_back(std::stoi(text.substr(at, end - at)));
        at = end;
    }
    return numbers;
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, hence
// "SIGRTMIN_plus_1" and not "SIGRTMIN+1". The real-time range is asked first, because sigabbrev_np
// has no abbreviation for those numbers. For the others it returns the name without its prefix,
// such as "TERM".
std::string signal_name(int signal) {
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) return "SIGRTMIN_plus_" + std::to_string(signal - SIGRTMIN);
    const char* name = ::sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : std::to_string(signal);
}

// The fixture under most tests here. It adds scanners that last long enough to be interrupted or
// to overlap with other runs, and records under the scratch folder through which a test learns
// that such a scanner is up and what reached it.
class HostSafety : public suite_test {
protected:
    // The sleep is what makes runs overlap: while one holds the log, the others must meet the
    // lock. ignores_termination gives a scanner that can be ended only by SIGKILL, for the tests
    // of the grace time.
    fake_scanner sleeping_scanner(int seconds, bool ignores_termination = false) {
        return make_fake_scanner(scratch / "c/fprot", scratch / "records",
                                 {.sleep_seconds = seconds, .ignores_termination = ignores_termination});
    }

    // Only at is taken within the scratch folder. target goes into the link as it stands, so a
    // relative one counts from the folder the link lies in: "../keep/relative.lg" at
    // c/shared/REL.LG leads to c/keep/relative.lg.
    void link(const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), (scratch / at).c_str()), 0) << at;
    }

    // Where the scanners below note what they got and what they started.
    std::string signals_record() const { return scratch / "records/signals"; }
    // Holds the scanner's own pid first and then that of a process it started, where there is one.
    // The left-behind scanners note only the process they leave. Tests wait for the expected count
    // of numbers before they send a signal.
    std::string pids_record() const { return scratch / "records/pids"; }

    // C:\FPROT\F-PROT as a scanner that notes each of the signals it gets
    // (by number, a line each) and sleeps in a process of its own until it is
    // ended. holds_out: it, and its sleep, go on after SIGTERM.
    void signal_noting_scanner(const std::vector<int>& signals, bool holds_out) {
        // The traps come first in the script and the pids are written after them. A test that sees
        // both pids therefore knows that no signal it sends can arrive before its trap is set.
        std::string script = script_start;
        for (int s : signals) {
            const std::string n = std::to_string(s);
            script +=
                "trap 'echo " + n + " >> " + quoted(signals_record()) + (holds_out ? "" : "; exit 1") + "' " + n + "\n";
        }
        // An ignored signal stays ignored across exec, so the sleep that holds out does not end on
        // SIGTERM. The exec also makes sleep take over the subshell's pid, and the number noted
        // from $! is then the sleeping process itself.
        script += holds_out ? "(trap '' TERM; exec sleep 60) &\n" : "sleep 60 &\n";
        script += "sleeper=$!\necho $$ $sleeper > " + quoted(pids_record()) + "\n";
        // A trapped signal makes wait return early, so the loop asks with kill -0 whether the
        // sleeper is still there and waits again. Without the loop a scanner meant to hold out
        // would end at its first signal.
        script += "while kill -0 $sleeper 2>/dev/null; do wait $sleeper; done\nexit 0\n";
        scratch.write("c/fprot/F-PROT", script, 0755);
    }

    // An absent record gives an empty list, not a failure, so that eventually() can poll this from
    // before the scanner has started.
    std::vector<int> noted_pids() const {
        return exists(pids_record()) ? numbers_in(read_file(pids_record())) : std::vector<int>{};
    }
};

// ---- The stamp written whole, or not at all ------------------------------------

TEST_F(HostSafety, WriteThatFailsLeavesThePreviousStampAsItWas) {
    // The stamp's text is kept to be compared byte for byte after the failed write. A day or more
    // lies between it and the host's clock, so /D-1 finds the scan due and the run gets as far as
    // writing.
    const std::string stamped = stamp_at("2026-05-01 10:00:00");
    // A scanner that writes nothing: under a file size limit of 0 only the log's write fails.
    scratch.write("c/fprot/F-PROT", "#!/bin/sh\nexit 0\n", 0755);
    // The scan itself ends clean, so the 201 can come only from the log. Comparing the text shows
    // that the old stamp was not cut or overwritten, and the folder's list shows that no half-made
    // file stayed beside it.
    command cmd = program("cadensav", {"C:\\FPROT", "/D-1"});
    cmd.file_size_limit = 0;
    // The fixed clock's library makes shared memory as it loads, which the
    // limit would refuse: the host's clock, a day past the stamp, will do.
    cmd.env.unset("LD_PRELOAD");
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(201)) << r.err;
    EXPECT_NE(r.err.find(cannot_open_default_log), std::string::npos) << r.err;
    EXPECT_EQ(read_file(log()), stamped);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"}) << "nothing left beside the log";
}

TEST_F(HostSafety, CleanWriteKeepsTheLogsOwnerModeAndAttribute) {
    // Root writes a log that belongs to somebody else. A replacement file would start out as
    // root's own, so owner, group, mode and DOS attribute each have to be carried over from the
    // old log, and each is checked separately below.
    if (!running_as_root()) GTEST_SKIP() << "needs root, to write a log of another owner";
    stamp_at("2026-05-01 10:00:00");
    ASSERT_EQ(::chown(log().c_str(), 65534, 65534), 0);
    set_mode(log(), 0640);
    set_dos_attrib(log(), "0x20");
    const std::string before = read_file(log());
    const fake_scanner fprot = scanner(0);
    // The clock stands a month past the stamp, so the scan is due and the new record must differ
    // from the old. Without the check on the changed text the test would also pass if nothing had
    // been written.
    const run_result r = scheduler_at("2026-06-01 10:15:00", "/D-1");
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_NE(read_file(log()), before) << "a clean scan stamps anew";
    struct stat st {};
    ASSERT_EQ(::stat(log().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(mode_of(log()), 0640u);
    EXPECT_EQ(dos_attrib(log()), "0x20");
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
}

// The writer stamps again and again with /D-0 while cadnq asks about the same log with /D-1. The
// stamp always carries the current date, so an answer other than 0 means that the reader caught
// the log missing, empty or half written.
TEST_F(HostSafety, ReaderBesideAWriterNeverSeesTheStampMissing) {
    stamp_at(default_clock);
    const fake_scanner fprot = scanner(0);
    // Shared by the two threads, hence atomic. The writer clears it after its last run, which ends
    // the reading loop, and the join follows before anything is judged.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < end) run("cadensav", {"C:\\FPROT", "/D-0"});
        writing = false;
    });
    int reads = 0, due = 0;
    while (writing) {
        const run_result q = run("cadnq", {"C:\\WORK\\F-PROT.!LG", "/D-1"});
        ++reads;
        if (q.status != exited(0)) ++due;
    }
    writer.join();
    // No failed read proves little if the two hardly met, so the test also demands more than 20
    // reads and more than 5 scans within the three seconds.
    EXPECT_EQ(due, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 20);
    EXPECT_GT(fprot.runs(), 5);
}

// ---- What the stamp keeps of the log ---------------------------------------------------

struct file_identity {
    // Tells how a log was written. A new inode number means that another file was renamed over the
    // name; the same number means that the record went into the old file. The link count shows
    // whether a second name still belongs to the same file.
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

// lstat looks at the name itself and does not follow a link. If it fails, the test is marked as
// failed and the fields stay zero.
file_identity identity_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino, st.st_nlink};
}

// nullopt stands for each way the call can fail: no such attribute, no support for it, or a value
// longer than the 4096 bytes here. The value may hold NUL bytes, so the string is built from the
// length returned.
std::optional<std::string> xattr(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

// Flags of 0 let the call both create and replace. The errno text in the message tells a file
// system without attributes from a missing right.
void set_xattr(const std::string& path, const char* name, const std::string& value) {
    ASSERT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << name << ": " << std::strerror(errno);
}

// The inode flags (chattr); nothing where the file system keeps none.
std::optional<int> flags_of(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool got = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return got ? std::optional<int>(flags) : std::nullopt;
}

// FS_IOC_SETFLAGS replaces the whole set, so the present flags are read first and the new ones
// added to them. If the read fails nothing is set, since the flags already there would be lost.
// False can also mean that the file system has no such flags, and the callers then skip.
bool add_flags(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int now = 0;
    bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
    now |= flags;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
    if (fd >= 0) ::close(fd);
    return set;
}

run_result run_tool(const std::string& tool, std::vector<std::string> args) {
    command cmd;
    cmd.program = tool;
    cmd.args = std::move(args);
    return run_piped(cmd);
}

// The tests of what survives a new stamp. They note the log's inode before the run and compare it
// afterwards, to tell a renamed replacement from a write in place, because the two keep a file's
// properties in different ways.
class StampKeeps : public HostSafety {
protected:
    // A clean scan that is due, at a later time than the log's stamp.
    run_result stamp_again(bool as_nobody = false) {
        // Later than the stamps these tests start from, so the new record's text differs from the
        // old one, while /D-0 makes the scan due whatever the date.
        clock = "2026-06-01 10:15:00";
        command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
        cmd.as_nobody = as_nobody;
        return run_piped(cmd);
    }
};

TEST_F(StampKeeps, TheExactModeTheAclAndEveryAttributeTheRunMayCopy) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for trusted.* and security.* attributes";
    if (!exists("/usr/bin/setfacl")) GTEST_SKIP() << "needs setfacl (Debian's acl package)";
    const std::string before = stamp_at("2026-05-01 10:00:00");
    set_mode(log(), 0644);
    // With a mask in the ACL the group bits of the mode show the mask and not the group's own
    // entry: 0644 with g::r-- and m::rw- reads back as 0664. That is why the mode to compare with
    // is read after setfacl ran. Copying mode bits alone would lose nobody's entry.
    const run_result acl = run_tool("/usr/bin/setfacl", {"-m", "u:nobody:rw-,g::r--,m::rw-", log()});
    ASSERT_EQ(acl.status, exited(0)) << acl.err << " (does " << scratch / ""
                                     << " take ACLs?)";
    const mode_t mode = mode_of(log());
    // The kernel hands out the ACL as a binary attribute, so comparing the bytes compares all its
    // entries at once. The ASSERT makes sure there is an ACL to lose; otherwise two absent values
    // would count as equal.
    const std::optional<std::string> access_acl = xattr(log(), "system.posix_acl_access");
    ASSERT_TRUE(access_acl);
    const char* kept[] = {"user.note", "trusted.owner", "security.label"};
    for (const char* name : kept) set_xattr(log(), name, std::string("value of ") + name);
    // These two hold hashes over the file's content or its metadata. Carried over to a new record
    // they would no longer match it, so they are set here in order to be found missing afterwards.
    for (const char* name : {"security.ima", "security.evm"}) set_xattr(log(), name, "hash of the old bytes");
    const file_identity old = identity_of(log());
    const fake_scanner fprot = scanner(0);

    const run_result r = stamp_again();
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_NE(read_file(log()), before);
    // The old file still exists while its replacement is made, so the two cannot share an inode
    // number. Equal numbers would mean a write in place, which would have kept the mode and the
    // ACL without any copying.
    EXPECT_NE(identity_of(log()).inode, old.inode) << "written beside and renamed";
    EXPECT_EQ(mode_of(log()), mode);
    EXPECT_EQ(xattr(log(), "system.posix_acl_access"), access_acl);
    for (const char* name : kept) EXPECT_EQ(xattr(log(), name), std::string("value of ") + name) << name;
    for (const char* name : {"security.ima", "security.evm"})
        EXPECT_EQ(xattr(log(), name), std::nullopt) << name << " belonged to the old content";
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
}

TEST_F(StampKeeps, TheInodeFlagsItMaySet) {
    stamp_at("2026-05-01 10:00:00");
    if (!add_flags(log(), FS_NODUMP_FL | FS_NOATIME_FL))
        GTEST_SKIP() << "the scratch folder's file system (see stat -f " << scratch / ""
                     << ") keeps no chattr flags";
    // The optional holds a value here, because add_flags has just read and set flags on this same
    // file. The whole set is compared later, including flags the file system itself gave the log.
    const int flags = *flags_of(log());
    const file_identity old = identity_of(log());
    const fake_scanner fprot = scanner(0);
    const run_result r = stamp_again();
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_NE(identity_of(log()).inode, old.inode) << "written beside and renamed";
    EXPECT_EQ(flags_of(log()), flags);
}

TEST_F(StampKeeps, ANewLogKeepsTheFlagsItsFolderGivesIt) {
    // The flag goes on the folder before a log exists, so the log can have it only by inheritance.
    // Flags that cannot be read count as 0 below and fail the check.
    if (!add_flags(scratch / "c/work", FS_NODUMP_FL))
        GTEST_SKIP() << "the scratch folder's file system (see stat -f " << scratch / ""
                     << ") keeps no chattr flags";
    stamp_at(default_clock);
    EXPECT_NE(flags_of(log()).value_or(0) & FS_NODUMP_FL, 0);
}

// An immutable or append-only file can be neither replaced by a rename nor overwritten, even by
// root. The run must report that with 201 and must not take the flag away to get its way.
TEST_F(StampKeeps, ALogTheKernelKeepsFromChangeIsLeftWithItsFlag) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to set immutable and append-only";
    const struct {
        const char* name;
        int flag;
    } cases[] = {{"immutable", FS_IMMUTABLE_FL}, {"append-only", FS_APPEND_FL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = stamp_at("2026-05-01 10:00:00");
        // Each round starts with a fresh stamp, which is possible only because the round before
        // took its flag off again. A skip here leaves the whole test, not only this round.
        if (!add_flags(log(), c.flag))
            GTEST_SKIP() << "the scratch folder's file system keeps no " << c.name << " flag";
        const fake_scanner fprot = scanner(0);
        const run_result r = stamp_again();
        const int flags = flags_of(log()).value_or(0);
        // The flag is cleared before anything is judged: with it still set, the next round could
        // not stamp and the scratch folder could not be removed. The flags as the run left them
        // were saved just above for the check.
        int cleared = flags & ~c.flag;
        const int fd = ::open(log().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &cleared) == 0) << "the test's own clean-up";
        ::close(fd);
        EXPECT_EQ(r.status, exited(201)) << r.err;
        EXPECT_EQ(read_file(log()), before);
        EXPECT_NE(flags & c.flag, 0) << "the flag is still set";
        EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
    }
}

// The folder's sync comes after the rename, so when it fails the new record already stands under
// the log's name. The run ends with 201 because the rename may not last through a crash, not
// because the old stamp is back.
TEST_F(StampKeeps, ItsFolderIsSyncedAfterTheRenameAndAFolderSyncThatFailsEndsWith201) {
    const std::string before = stamp_at("2026-05-01 10:00:00");
    const fake_scanner fprot = scanner(0);
    clock = "2026-06-01 10:15:00";
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    // The new file's own fsync first, then its folder's.
    cmd.env.set("SUITE_FAULTS", "fsync:2");
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(201)) << r.err;
    EXPECT_NE(read_file(log()), before) << "the new record stands, renamed into place";
    // A record is 20 bytes long. Checking the size tells a complete stamp from an empty or partial
    // one without fixing its text.
    EXPECT_EQ(read_file(log()).size(), 20u);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
}

TEST_F(StampKeeps, ALogInAFolderTheUserMayNotReadIsWrittenBesideAllTheSame) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
    stamp_at("2026-05-01 10:00:00");
    ASSERT_EQ(::chown(log().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((scratch / "c/work").c_str(), 65534, 65534), 0);
    // Mode 0300 lets the owner make and rename names in the folder but not open it for reading.
    // The folder then cannot be opened that way for a sync, and this must not turn a good stamp
    // into a 201 as the failed sync in the test before does.
    set_mode(scratch / "c/work", 0300);
    const file_identity old = identity_of(log());
    const fake_scanner fprot = scanner(0);
    const run_result r = stamp_again(/*as_nobody=*/true);
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_NE(identity_of(log()).inode, old.inode) << "written beside and renamed";
    EXPECT_EQ(read_file(log()).size(), 20u);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
}

TEST_F(StampKeeps, AnAttributeTheUserMayNotSetMeansTheLogIsWrittenInPlace) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
    // nobody's own log with an attribute only root may set: a file nobody
    // makes can never carry it, so the record goes in place.
    const std::string before = stamp_at("2026-05-01 10:00:00");
    // Anyone may make files in the folder, so the missing right to a new name cannot be why the
    // log is written in place. Only the attribute stands in the way of a replacement.
    set_mode(scratch / "c/work", 0777);
    ASSERT_EQ(::chown(log().c_str(), 65534, 65534), 0);
    set_mode(log(), 0604);
    set_xattr(log(), "security.label", "set by root");
    const file_identity old = identity_of(log());
    const fake_scanner fprot = scanner(0);
    const run_result r = stamp_again(/*as_nobody=*/true);
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_NE(read_file(log()), before);
    // The same inode shows that the file was never replaced, and so its attribute and the unusual
    // mode 0604 stay with it. The changed text shows that it was written nevertheless.
    EXPECT_EQ(identity_of(log()).inode, old.inode);
    EXPECT_EQ(xattr(log(), "security.label"), "set by root");
    EXPECT_EQ(mode_of(log()), 0604u);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
}

TEST_F(HostSafety, FilesOfAnotherUserAtTheNamesBesideTheLogAreLeftAlone) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for a PID namespace and another user's files";
    stamp_at("2026-05-01 10:00:00");
    // Sticky and open to all, as /tmp is: another user may add names here but may not remove or
    // rename those of others. So nobody can occupy a name in advance but cannot touch the log.
    set_mode(scratch / "c/work", 01777);
    // The run is process 1 of its namespace; nobody has put a file and a link
    // at the names such a run would once have picked.
    const std::string planted = scratch.write("c/work/.F-PROT.!LG.new-1", "nobody's", 0644);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    // The link points to a file that does not exist. A run that opened this name and followed the
    // link would create c/keep/elsewhere, which is looked for after the run.
    link(scratch / "c/keep/elsewhere", "c/work/.F-PROT.!LG.new-2");
    ASSERT_EQ(::lchown((scratch / "c/work/.F-PROT.!LG.new-2").c_str(), 65534, 65534), 0);
    const fake_scanner fprot = scanner(0);
    clock = default_clock;
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    // The program's path moves into the arguments behind unshare's own, and must do so before
    // cmd.program is overwritten. With --fork the child, not unshare itself, becomes process 1 of
    // the new namespace.
    cmd.args.insert(cmd.args.begin(), {"--pid", "--fork", cmd.program});
    cmd.program = "/usr/bin/unshare";
    // The test clock's shared memory is named by process id: one of its own.
    cmd.private_mounts = {{scratch.make_dir("shm"), "/dev/shm"}};
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(read_file(planted), "nobody's");
    EXPECT_TRUE(exists(scratch / "c/work/.F-PROT.!LG.new-2"));
    EXPECT_FALSE(exists(scratch / "c/keep/elsewhere"));
    EXPECT_EQ(list_dir(scratch / "c/work"),
              (std::vector<std::string>{".F-PROT.!LG.new-1", ".F-PROT.!LG.new-2", "F-PROT.!LG"}));
}

// ---- A write that fails on the way ----------------------------------------------------

struct failing_write {
    // One way for the log's write to fail. old_size is chosen against the 20 bytes of a record: 10
    // has to be cut back after the file grew, 20 has the same length, and 30 has a tail that must
    // not be lost. A limit of -1 means none.
    const char* name;
    int links;  // names of the log: 2 makes the record go in place
    std::size_t old_size;
    const char* faults;  // SUITE_FAULTS
    long file_size_limit;
};

// Without this GoogleTest prints an unknown struct as raw bytes, pointers included, which say
// nothing to a reader and can change from one run to the next.
void PrintTo(const failing_write& c, std::ostream* out) { *out << c.name; }

class WriteThatFails : public HostSafety, public ::testing::WithParamInterface<failing_write> {};

// Whatever step fails, the log must end up with its old bytes and its old length, and with nothing
// beside it. The old text need not be a valid stamp, as /D-0 makes the scan due in any case.
TEST_P(WriteThatFails, LeavesTheOldBytesAndTheOldLength) {
    const failing_write& c = GetParam();
    std::string old(c.old_size, '\0');
    // The letters run from a to z and start over, so 30 bytes end in "abcd". A shifted, missing or
    // overwritten stretch shows in the comparison, which a text of one repeated letter could hide.
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + i % 26);
    scratch.write("c/work/F-PROT.!LG", old);
    // A rename would give the new record to one of the two names only, so a log with a second name
    // has to be written in place. The old bytes are then overwritten for real and must be put back
    // after a failure.
    if (c.links == 2) {
        ASSERT_EQ(::link(log().c_str(), (scratch / "c/keep/SECOND.LG").c_str()), 0);
    }
    // A scanner that writes nothing, so that only the log's write meets the limit.
    scratch.write("c/fprot/F-PROT", "#!/bin/sh\nexit 0\n", 0755);
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    cmd.env.set("SUITE_FAULTS", c.faults);
    cmd.file_size_limit = c.file_size_limit;
    if (c.file_size_limit >= 0) cmd.env.unset("LD_PRELOAD");  // see WriteThatFailsLeavesThePreviousStampAsItWas
    const run_result r = run_piped(cmd);
    EXPECT_EQ(r.status, exited(201)) << r.err;
    EXPECT_EQ(read_file(log()), old);
    // A count fallen from 2 to 1 would mean that the log was replaced after all and the second
    // name left behind on the old file.
    EXPECT_EQ(identity_of(log()).links, static_cast<nlink_t>(c.links));
    if (c.links == 2) {
        EXPECT_EQ(read_file(scratch / "c/keep/SECOND.LG"), old);
    }
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"}) << "nothing left beside the log";
}

// With a limit of 15, a record of 20 bytes over a log of 10 stops after byte 15, and the log must
// shrink to 10 again. In "rename:1,write:2:after=5" the first write fills the new file, its rename
// fails, and the second write, now into the log itself, stops after 5 bytes.
INSTANTIATE_TEST_SUITE_P(
    HostSafety, WriteThatFails,
    ::testing::Values(failing_write{"InPlaceUnderAFileSizeLimit", 2, 10, "", 15},
                      failing_write{"InPlaceWriteStopsPartway", 2, 20, "write:1:after=10", -1},
                      failing_write{"InPlaceCutFails", 2, 30, "ftruncate:1", -1},
                      failing_write{"InPlaceFsyncFails", 2, 30, "fsync:1", -1},
                      failing_write{"InPlaceOfALongerLogFsyncFails", 2, 10, "fsync:1", -1},
                      failing_write{"BesideWriteStopsPartway", 1, 20, "write:1:after=10", -1},
                      failing_write{"BesideFsyncFails", 1, 20, "fsync:1", -1},
                      failing_write{"RenameFailsThenInPlaceWriteStopsPartway", 1, 20, "rename:1,write:2:after=5", -1},
                      failing_write{"RenameFailsThenInPlaceFsyncFails", 1, 30, "rename:1,fsync:2", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostSafety, HardLinkedLogIsWrittenInPlaceOnBothNamesAndCutToTheRecord) {
    // One size below the record's 20 bytes and one above. The longer log shows whether the write
    // in place also cuts the file: 30 bytes must not keep 10 old ones at the end.
    for (std::size_t old_size : {10u, 30u}) {
        SCOPED_TRACE(old_size);
        scratch.write("c/work/F-PROT.!LG", std::string(old_size, 'x'));
        const std::string second = scratch / "c/keep/SECOND.LG";
        ::unlink(second.c_str());
        // The second name is removed first, because link() refuses a name that the round before
        // has left there. The identity is taken only afterwards, so that its count already
        // includes both names.
        ASSERT_EQ(::link(log().c_str(), second.c_str()), 0);
        const file_identity before = identity_of(log());
        const fake_scanner fprot = scanner(0);
        const run_result r = run("cadensav", {"C:\\FPROT", "/D-0"});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        const file_identity after = identity_of(log());
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.links, 2u);
        EXPECT_EQ(read_file(log()).size(), 20u);
        EXPECT_EQ(read_file(second), read_file(log()));
        EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
    }
}

// The scanner itself takes the write permission away, after the run has first looked at the log.
// Root could write all the same, since mode bits do not stop it, so the run has to look at the
// mode again after the scan.
TEST_F(HostSafety, LogMadeReadOnlyDuringTheScanIsNotWrittenEvenByRoot) {
    const std::string before = stamp_at("2026-05-01 10:00:00");
    scratch.write("c/fprot/F-PROT", "#!/bin/sh\nchmod 0444 '" + log() + "'\nexit 0\n", 0755);
    clock = default_clock;
    const run_result r = run("cadensav", {"C:\\FPROT", "/D-1"});
    EXPECT_EQ(r.status, exited(201)) << r.err;
    EXPECT_EQ(read_file(log()), before);
    EXPECT_EQ(mode_of(log()), 0444u);
}

// ---- The read-only attribute put back ------------------------------------------------

struct read_only_log {
    // A mode in which the owner may not write, which is what stands for the read-only attribute
    // here. The interval decides whether the attribute is put back after a new stamp or after a
    // run that wrote nothing.
    const char* name;
    mode_t mode;
    const char* interval;  // /D-0: due; /D-1: not due
};

void PrintTo(const read_only_log& c, std::ostream* out) { *out << c.name; }

class ReadOnlyPutBack : public HostSafety, public ::testing::WithParamInterface<read_only_log> {};

// Putting the attribute back must restore the number that was found. Clearing all write bits would
// turn 0466 into 0444, and clearing only the owner's bit after a fixed mode would invent
// permissions the log never had.
TEST_P(ReadOnlyPutBack, IsTheModeFoundBitForBit) {
    const read_only_log& c = GetParam();
    stamp_at(default_clock);
    set_mode(log(), c.mode);
    const fake_scanner fprot = scanner(0);
    const run_result r = run("cadensav", {"C:\\FPROT", c.interval});
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(mode_of(log()), c.mode);
}

// 01460 has a bit above the nine permission bits: code that keeps only those would bring it back
// as 0460.
INSTANTIATE_TEST_SUITE_P(HostSafety, ReadOnlyPutBack,
                         ::testing::Values(read_only_log{"OthersMayWriteNotDue", 0466, "/D-1"},
                                           read_only_log{"OthersMayWriteDue", 0466, "/D-0"},
                                           read_only_log{"GroupMayWriteDue", 0464, "/D-0"},
                                           read_only_log{"OwnerOnlyNotDue", 0400, "/D-1"},
                                           read_only_log{"StickyAndGroupWriteDue", 01460, "/D-0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Runs in other PID namespaces on a shared folder --------------------------------

TEST_F(HostSafety, RunsInTwoPidNamespacesOnASharedFolderNeverLeaveTheLogEmptyOrMissing) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for PID and network namespaces";
    stamp_at(default_clock);
    const fake_scanner fprot = scanner(0);
    // Each run is process 1 of a namespace of its own, as in two containers,
    // with its own network, /run and /dev/shm: no run lock is shared either,
    // and the test clock's shared memory (named by process id) is not.
    auto run_in_container = [&](const std::string& run_folder) {
        // Abstract socket names belong to a network namespace, so --net separates a lock made of
        // them, and the private /run separates lock files. With no lock in common, only the way
        // the log is written keeps the two runs from harming each other.
        command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
        cmd.args.insert(cmd.args.begin(), {"--pid", "--fork", "--net", cmd.program});
        cmd.program = "/usr/bin/unshare";
        cmd.private_mounts = {{scratch.make_dir(run_folder), "/run"},
                              {scratch.make_dir(run_folder + "-shm"), "/dev/shm"}};
        return cmd;
    };
    // Counts the writing threads still at work; the reading loop goes on until both have finished
    // their four seconds.
    std::atomic<int> writers{2};
    std::atomic<int> failed_runs{0};
    std::mutex failure_guard;
    std::string first_failure;
    auto writer = [&](command cmd) {
        const auto end = std::chrono::steady_clock::now() + 4s;
        while (std::chrono::steady_clock::now() < end) {
            const run_result r = run_piped(cmd);
            if (r.status == exited(0)) continue;
            ++failed_runs;
            // Both threads may fail at the same time, and a string must not be written by two at
            // once. Only the first failure's text is kept. The main thread reads it without the
            // lock, which is in order because both threads have been joined by then.
            const std::lock_guard<std::mutex> hold(failure_guard);
            if (first_failure.empty()) first_failure = ::testing::PrintToString(r.status) + "\n" + r.err;
        }
        --writers;
    };
    std::thread first(writer, run_in_container("run-a"));
    std::thread second(writer, run_in_container("run-b"));
    int reads = 0, missing = 0, short_reads = 0;
    while (writers > 0) {
        ++reads;
        // The size is asked of the descriptor just opened, not of the name. A second lookup could
        // find the file that a rename had put there in between and miss a short one.
        const int fd = ::open(log().c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0)
            ++missing;
        else if (::fstat(fd, &st) != 0 || st.st_size != 20)
            ++short_reads;
        if (fd >= 0) ::close(fd);
    }
    first.join();
    second.join();
    EXPECT_EQ(missing, 0) << "of " << reads << " reads";
    EXPECT_EQ(short_reads, 0) << "of " << reads << " reads";
    EXPECT_EQ(failed_runs, 0) << first_failure;
    // Shows that the two writers really worked during the reading. Since nothing keeps them apart,
    // each run scans and none is turned away.
    EXPECT_GT(fprot.runs(), 20);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"});
}

// ---- One run per log -------------------------------------------------------------

// How many of runs started together scanned cleanly and how many were turned
// away as already running; every one ends with 0.
std::pair<int, int> scans_and_turned_away(const std::vector<run_result>& results) {
    // A run with any other output is counted in neither number. Callers therefore check both: of
    // eight runs, 1 clean and 7 turned away leave no room for a third outcome.
    int clean = 0, turned_away = 0;
    for (const run_result& r : results) {
        EXPECT_EQ(r.status, exited(0)) << r.err;
        if (r.out == scheduler_clean) ++clean;
        if (r.out == already_running) ++turned_away;
    }
    return {clean, turned_away};
}

// There is no log yet, so all eight find the scan due. The scanner's one second keeps the winner
// at work while the other seven arrive; with a scanner that ended at once, a late run would find a
// fresh stamp and report that no scan is due.
TEST_F(HostSafety, RunsStartedTogetherOnADueLogScanOnce) {
    const fake_scanner fprot = sleeping_scanner(1);
    const std::vector<run_result> results =
        run_together(std::vector<command>(8, program("cadensav", {"C:\\FPROT", "/D-1"})));
    const auto [clean, turned_away] = scans_and_turned_away(results);
    EXPECT_EQ(clean, 1);
    EXPECT_EQ(turned_away, 7);
    EXPECT_EQ(fprot.runs(), 1);
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"F-PROT.!LG"}) << "the lock made no file";
}

// The attribute is taken off and put back even when nothing is due. Were the runs not kept apart,
// one could find the log while another had it writable, take that mode for the original and put it
// back last. Thirty rounds of eight runs give this race many chances.
TEST_F(HostSafety, RunsThatFindNoScanDueWaitForEachOtherAndKeepTheReadOnlyAttribute) {
    stamp_at(default_clock);
    set_mode(log(), 0444);
    const fake_scanner fprot = scanner(0);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto results = run_together(std::vector<command>(8, program("cadensav", {"C:\\FPROT", "/D-1"})));
        for (const run_result& r : results) {
            EXPECT_EQ(r.status, exited(0)) << r.err;
            EXPECT_EQ(r.out, scheduler_date_not_due);
        }
        // An ASSERT, because the rounds after a lost attribute would begin with the wrong mode and
        // say nothing more.
        ASSERT_EQ(mode_of(log()), 0444u);
    }
    EXPECT_EQ(fprot.runs(), 0);
}

// The scanner sleeps 30 s, so both runs are still scanning when the second count is reached.
// Waiting for the first scanner before the second run starts makes sure that the first already
// holds its lock.
TEST_F(HostSafety, LockIsPerLogAndDroppedWithItsHolder) {
    const fake_scanner fprot = sleeping_scanner(30);
    // Two logs in one folder: both scan.
    {
        terminal first(program("cadensav", {"C:\\FPROT", "C:\\WORK\\ONE.!LG", "/D-0"}));
        ASSERT_TRUE(eventually([&] { return fprot.runs() == 1; }));
        terminal second(program("cadensav", {"C:\\FPROT", "C:\\WORK\\TWO.!LG", "/D-0"}));
        EXPECT_TRUE(eventually([&] { return fprot.runs() == 2; }));
        // A run killed outright lets go of its log: the next one scans.
        first.kill(SIGKILL);
        EXPECT_EQ(first.wait_for_exit(), killed_by(SIGKILL));
    }
    // A quick scanner takes the place of the sleeping one, so that the next run on ONE.!LG can
    // finish. It has to scan and stamp; "already running" would mean that the killed run's lock
    // had outlived it.
    const fake_scanner quick = scanner(0);
    const run_result r = run("cadensav", {"C:\\FPROT", "C:\\WORK\\ONE.!LG", "/D-0"});
    EXPECT_EQ(r.status, exited(0)) << r.err;
    EXPECT_EQ(r.out, scheduler_clean);
    // TWO.!LG is missing because its run never got to the end of its scan, and a log is stamped
    // only after that.
    EXPECT_EQ(list_dir(scratch / "c/work"), std::vector<std::string>{"ONE.!LG"});
}

TEST_F(HostSafety, LogsOutOfReachWithOneDosPathOnTwoDriveMapsDoNotExcludeEachOther) {
    // The same DOS path, its last name a link out of the drive on each map: no
    // folder to tell the logs apart by, yet they are two logs.
    const std::string outside = scratch.write("outside/secret", "not a log", 0444);
    // Both links lead to the same file outside, so neither the DOS path nor the target tells the
    // two logs apart. Only the drive maps differ.
    for (const char* drive : {"c", "c2"}) {
        scratch.make_dir(std::string(drive) + "/shared");
        link(outside, std::string(drive) + "/shared/F-PROT.!LG");
    }
    const fake_scanner slow = sleeping_scanner(30);
    terminal first(program("cadensav", {"C:\\FPROT", "C:\\SHARED\\F-PROT.!LG", "/D-0"}));
    ASSERT_TRUE(eventually([&] { return slow.runs() == 1; }));
    const fake_scanner other = make_fake_scanner(scratch.make_dir("c2/fprot"), scratch.make_dir("records2"), {});
    command second = program("cadensav", {"C:\\FPROT", "C:\\SHARED\\F-PROT.!LG", "/D-0"});
    // The second run sees c2 as its drive C, with a scanner and a record folder of its own. 201
    // together with one run of that scanner shows that it scanned and failed at the stamp; a run
    // turned away would have ended with 0 and no scan.
    second.env.drives({{'C', scratch / "c2"}});
    second.cwd = scratch / "c2";
    const run_result r = run_piped(second);
    EXPECT_EQ(r.status, exited(201)) << r.out << r.err;
    EXPECT_EQ(other.runs(), 1);
    EXPECT_EQ(read_file(outside), "not a log");
}

// Another user, holding whatever it can reach that a lock of one run at a time
// might use: the names in the abstract socket namespace that a lock made of
// the log folder's identity would take, bound before any run, and the folder
// of root's lock files, which it must not even open.
class squatter {
public:
    // Binds both names in a forked process under another user before the constructor returns, so
    // no run started later can get there first. The child reports through a pipe and then holds
    // the names until the destructor ends it.
    explicit squatter(const std::string& log_folder, const std::string& leaf) {
        struct stat folder {};
        EXPECT_EQ(::stat(log_folder.c_str(), &folder), 0);
        // The name has to match the form a lock would use to the letter: device and inode in
        // hexadecimal, then the log's name. Device 0x801 and inode 0x2a would give
        // "cadensav-run:801:2a:F-PROT.!LG".
        char name[200];
        std::snprintf(name, sizeof name, "cadensav-run:%llx:%llx:%s", static_cast<unsigned long long>(folder.st_dev),
                      static_cast<unsigned long long>(folder.st_ino), leaf.c_str());
        const std::string names[] = {name, std::string(name) + ":scanning"};
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here: the test has threads.
            ::close(ready[0]);
            // The user comes last: once the process is no longer root it may not change its
            // groups. The extra groups go too, or the child would keep root's access through them.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(1);
            // Two characters for the parent: how many names were bound, counted up from '0', and
            // whether the lock folder could be opened.
            char report[2] = {'0', '0'};
            for (int i = 0; i < 2; ++i) {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // An abstract name begins after a NUL in the first byte of sun_path, which the
                // zeroed address already has. The length passed to bind counts that NUL and the
                // name but no end mark, since with abstract names every byte counted is part of
                // the name.
                std::memcpy(address.sun_path + 1, names[i].data(), names[i].size());
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + names[i].size());
                if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 1) == 0)
                    ++report[0];
            }
            if (::open("/run/cadensav", O_RDONLY | O_DIRECTORY) >= 0) report[1] = '1';
            (void)::write(ready[1], report, 2);
            // The sockets stay open only as long as this process lives, so it waits here until it
            // is killed.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char report[2] = {};
        // Blocks until the child has tried both names. If the child left early, the read meets the
        // pipe's end, report stays zero and names_bound_ becomes 0 - '0', or -48, which fails the
        // caller's check for 2.
        EXPECT_EQ(::read(ready[0], report, 2), 2);
        ::close(ready[0]);
        names_bound_ = report[0] - '0';
        opened_lock_folder_ = report[1] == '1';
    }
    ~squatter() {
        // The check matters: after a failed fork pid_ is -1, and kill(-1, SIGKILL) would go to all
        // the processes the test is allowed to signal. Waiting for the child afterwards leaves no
        // zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would end the same child a second time, when its number might already belong to
    // another process.
    squatter(const squatter&) = delete;
    squatter& operator=(const squatter&) = delete;

    int names_bound() const { return names_bound_; }
    bool opened_lock_folder() const { return opened_lock_folder_; }

private:
    pid_t pid_ = -1;
    int names_bound_ = 0;
    bool opened_lock_folder_ = false;
};

TEST_F(HostSafety, AnotherUserHoldingWhatItCanReachNeitherStopsNorDoublesTheRun) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
    // A run first, so that root's lock folder is there to be tried.
    stamp_at("2026-05-01 10:00:00");
    // The order counts here: the stamp is made first, then the names are taken, then the runs
    // start. The clock moves on so that the earlier stamp does not make the scan needless.
    clock = default_clock;  // a month later: due
    const fake_scanner fprot = sleeping_scanner(1);
    const squatter other(scratch / "c/work", "F-PROT.!LG");
    // An ASSERT, because without both names in foreign hands the runs below would meet no obstacle
    // and their success would prove nothing.
    ASSERT_EQ(other.names_bound(), 2);
    EXPECT_FALSE(other.opened_lock_folder());
    const std::vector<run_result> results =
        run_together(std::vector<command>(4, program("cadensav", {"C:\\FPROT", "/D-1"})));
    const auto [clean, turned_away] = scans_and_turned_away(results);
    // Both ways to go wrong are covered: a run that took the foreign socket for a running scan
    // would leave no clean one, and runs that gave up their lock because of it would scan more
    // than once.
    EXPECT_EQ(clean, 1);
    EXPECT_EQ(turned_away, 3);
    EXPECT_EQ(fprot.runs(), 1);
}

// A log whose DOS path is about as long as the scheduler takes: a directory
// of 63 characters and the name.
struct longest_log {
    explicit longest_log(const std::string& leaf) {
        // whole already holds "C:" when this body runs. Six times 9 characters and 9 more make the
        // 63 of the directory; with the drive, a backslash and "F-PROT.!LG" the path comes to 76.
        for (int i = 0; i < 6; ++i) whole += "\\FOLDERAB";
        whole += "\\XXXXXXXX\\" + leaf;
    }
    // The path below the scratch folder: the drive's two characters give way to the folder "c" and
    // each backslash becomes a slash, so "C:\FOLDERAB\..." turns into "c/FOLDERAB/...".
    std::string host() const {
        std::string path = "c" + whole.substr(2);
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    }
    std::string whole = "C:";
};

TEST_F(HostSafety, RunsOfALogWithTheLongestPathScanOnce) {
    const std::string outside = scratch.write("outside/secret", "not a log", 0444);
    const struct {
        const char* what;
        // The two paths share their folder and differ in the last name. A log that can be reached
        // is locked by its folder, the other has to be locked by its path, and neither way may
        // fail or shorten the name at this length.
        longest_log log;
        bool out_of_reach;  // its last name a link out of the drive: no folder to name the log by
        int holder_errorlevel;
    } cases[] = {
        {"a log that can be written", longest_log("F-PROT.!LG"), false, 0},
        {"a log out of reach", longest_log("OUT.!LG"), true, 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log_host = c.log.host();
        scratch.make_dir(log_host.substr(0, log_host.rfind('/')));
        if (c.out_of_reach) link(outside, log_host);
        const fake_scanner fprot = sleeping_scanner(1);
        const command cmd = program("cadensav", {"C:\\FPROT", c.log.whole, "/D-0"});
        const auto results = run_together(std::vector<command>(4, cmd));
        int turned_away = 0, holder = 0;
        for (const run_result& r : results) {
            if (r.out == already_running) {
                EXPECT_EQ(r.status, exited(0));
                ++turned_away;
            } else {
                // The one that was not turned away scanned. It ends with 0 where the stamp could
                // be written and with 201 where the log's name leads out of the drive.
                EXPECT_EQ(r.status, exited(c.holder_errorlevel)) << r.out << r.err;
                ++holder;
            }
        }
        EXPECT_EQ(holder, 1);
        EXPECT_EQ(turned_away, 3);
        EXPECT_EQ(fprot.runs(), 1);
        if (!c.out_of_reach) {
            EXPECT_EQ(read_file(scratch / log_host).size(), 20u);
        }
    }
    EXPECT_EQ(read_file(outside), "not a log");
}

// Root's lock folder, as the run finds it (bound over /run for that run alone).
TEST_F(HostSafety, LockFolderThatIsNotTheRunsOwnAloneIsNotUsed) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for a lock folder of root's own";
    // Each case prepares what will appear as /run/cadensav and names the line a run must then say
    // about it. A folder that others own or could change is given up with a complaint, and the
    // scan goes ahead without a lock.
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> make;
        const char* complaint;  // on standard error; empty: the lock is used
    } cases[] = {
        {"missing", [](const std::string&) {}, ""},
        {"of another user",
         [](const std::string& folder) {
             make_dirs(folder, 0700);
             give_to_nobody(folder);
         },
         "CADENSAV: the run lock's folder /run/cadensav belongs to another user: the run goes on without it\n"},
        {"writable by all",
         [](const std::string& folder) {
             make_dirs(folder, 0700);
             set_mode(folder, 01777);
         },
         "CADENSAV: others may write the run lock's folder /run/cadensav: the run goes on without it\n"},
        {"a link to a folder of root's",
         [this](const std::string& folder) {
             scratch.make_dir("elsewhere", 0700);
             ASSERT_EQ(::symlink((scratch / "elsewhere").c_str(), folder.c_str()), 0);
         },
         "CADENSAV: the run lock's folder /run/cadensav cannot be made or opened (Not a directory): the run goes on "
         "without it\n"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, as what one case leaves behind would change what the next one
        // finds. The three runs of a case share it, or they could not share a lock either.
        const std::string run_folder = scratch.make_dir("run" + std::to_string(index++));
        c.make(run_folder + "/cadensav");
        const fake_scanner fprot = sleeping_scanner(1);
        command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
        cmd.private_mounts = {{run_folder, "/run"}};
        const auto results = run_together(std::vector<command>(3, cmd));
        const bool locked = std::string(c.complaint).empty();
        for (const run_result& r : results) {
            EXPECT_EQ(r.status, exited(0)) << r.err;
            // Standard error also carries other text, so only the complaint's own line is cut out,
            // with its newline. If no newline followed, npos + 1 would wrap to 0 and the length to
            // a huge number, and substr would take all the rest.
            const std::size_t line = r.err.find("CADENSAV: ");
            const std::string said =
                line == std::string::npos ? "" : r.err.substr(line, r.err.find('\n', line) + 1 - line);
            EXPECT_EQ(said, c.complaint) << r.err;
        }
        // Without the lock, nothing keeps the runs apart.
        EXPECT_EQ(fprot.runs(), locked ? 1 : 3);
        if (locked) {
            // A folder the run had to make itself must be closed to other users from the start;
            // otherwise the next run would refuse it as writable by others.
            EXPECT_EQ(mode_of(run_folder + "/cadensav"), 0700u);
            EXPECT_EQ(list_dir(run_folder + "/cadensav").size(), 2u) << "the lock and the scanning mark";
        } else if (exists(scratch / "elsewhere")) {
            // The folder behind the link must stay empty: the run may not follow the link and put
            // its lock files there, even though that folder too is root's and closed to others.
            EXPECT_TRUE(list_dir(scratch / "elsewhere").empty());
        }
    }
}

// ---- A termination request during the scan ------------------------------------------

class TerminationDuringScan : public HostSafety, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// The read-only log and the terminal are both in a changed state while the scanner works, so dying
// at once from the signal would leave them so. The run has to end the scanner, put both back, and
// only then end by the very signal it got.
TEST_P(TerminationDuringScan, EndsTheScannerAndThenTheRunByThatSignal) {
    const auto [signal, scanner_holds_out] = GetParam();
    stamp_at("2026-05-01 10:00:00");
    set_mode(log(), 0444);
    clock = default_clock;  // a month later: due
    const fake_scanner fprot = sleeping_scanner(60, scanner_holds_out);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-1"}));
    // Two pids, the scanner and a process it started. Signalling before both are noted could hit
    // the run before there is anything to end, and the test would pass without having tried it.
    ASSERT_TRUE(eventually([&] { return fprot.pids().size() == 2; })) << "the scanner did not start";
    const std::vector<int> scanner_processes = fprot.pids();
    const auto asked = std::chrono::steady_clock::now();
    t.kill(signal);
    EXPECT_EQ(t.wait_for_exit(15s), killed_by(signal));
    const auto took = std::chrono::steady_clock::now() - asked;
    // One that ignores the request is killed once the grace time (5 s) is
    // over; one that ends is not made to wait for it.
    if (scanner_holds_out)
        EXPECT_GE(took, 5s);
    else
        EXPECT_LT(took, 5s);
    for (int pid : scanner_processes) EXPECT_TRUE(process_gone(pid)) << "process " << pid << " outlived the run";
    EXPECT_EQ(mode_of(log()), 0444u) << "the read-only attribute is back";
    // Only these flags are compared: echo, line input, signal keys and the echo of control
    // characters. They are what a user notices at once when a program leaves the terminal changed.
    const tcflag_t cooked = ECHO | ICANON | ISIG | ECHOCTL;
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked) << "the terminal is as found";
}

// Two signals, each with a scanner that gives in and one that holds out, make four tests, named
// for example SIGTERM_ScannerHoldsOut.
INSTANTIATE_TEST_SUITE_P(HostSafety, TerminationDuringScan,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == SIGTERM ? "SIGTERM" : "SIGHUP") +
                                    (std::get<1>(info.param) ? "_ScannerHoldsOut" : "_ScannerEnds");
                         });

// Every signal that asks for the end is one request: the scanner's group is
// asked with SIGTERM, whatever came, and the run ends after its cleanup.
class TerminationRequest : public HostSafety, public ::testing::WithParamInterface<int> {};

// Used twice: as the parameters of the tests and as the set the scanner traps. A signal passed on
// unchanged would thus be noted by its own number. It is a function because SIGRTMIN and SIGRTMAX
// are looked up at run time and are no constants.
std::vector<int> termination_signals() {
    std::vector<int> signals = {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};
    for (int s : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) signals.push_back(s);
    return signals;
}

TEST_P(TerminationRequest, EndsTheScannersGroupWithSigtermAndPutsTheLogAndTerminalBack) {
    const int signal = GetParam();
    stamp_at("2026-05-01 10:00:00");
    set_mode(log(), 0444);
    clock = default_clock;  // a month later: due
    // This scanner notes a signal and ends, and so does its sleep on SIGTERM. After the run the
    // record must hold one line, 15: a second line or another number would mean that the scanner
    // was sent something else.
    signal_noting_scanner(termination_signals(), false);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-1"}));
    ASSERT_TRUE(eventually([&] { return noted_pids().size() == 2; })) << "the scanner did not start";
    const std::vector<int> scanner_processes = noted_pids();
    t.kill(signal);
    // SIGXCPU's default would leave a core dump: that one ends as SIGTERM does.
    EXPECT_EQ(t.wait_for_exit(15s), killed_by(signal == SIGXCPU ? SIGTERM : signal));
    EXPECT_EQ(read_file(signals_record()), std::to_string(SIGTERM) + "\n") << "what the scanner was sent";
    for (int pid : scanner_processes) EXPECT_TRUE(process_gone(pid)) << "process " << pid << " outlived the run";
    EXPECT_EQ(mode_of(log()), 0444u) << "the read-only attribute is back";
    const tcflag_t cooked = ECHO | ICANON | ISIG | ECHOCTL;
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked) << "the terminal is as found";
}

INSTANTIATE_TEST_SUITE_P(HostSafety, TerminationRequest, ::testing::ValuesIn(termination_signals()),
                         [](const auto& info) { return signal_name(info.param); });

// The request reaches every process of the scanner's group, not only the
// scanner: here the scanner, asked to end, waits for its helper, which ends
// only when it is asked too.
TEST_F(HostSafety, TerminationRequestReachesTheScannersHelpersInItsGroup) {
    stamp_at("2026-05-01 10:00:00");
    clock = default_clock;  // a month later: due
    // The helper creates this file once its own trap is set, and the scanner notes the pids only
    // after seeing it. The helper's sleep runs in the background because a shell acts on a trap
    // during wait, but not until a foreground command has ended.
    const std::string record = quoted(signals_record()), ready = quoted(scratch / "records/ready");
    // Both traps set before the pids are noted.
    scratch.write("c/fprot/F-PROT",
                  script_start + "trap 'wait $helper; echo scanner >> " + record + "; exit 1' TERM\n" +
                      "(trap 'echo helper >> " + record + "; exit 0' TERM; : > " + ready + "; sleep 60 & wait) &\n" +
                      "helper=$!\nwhile [ ! -e " + ready + " ]; do sleep 0.01; done\necho $$ $helper > " +
                      quoted(pids_record()) + "\nwhile kill -0 $helper 2>/dev/null; do wait $helper; done\nexit 0\n",
                  0755);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-1"}));
    ASSERT_TRUE(eventually([&] { return noted_pids().size() == 2; })) << "the scanner did not start";
    t.kill(SIGTERM);
    EXPECT_EQ(t.wait_for_exit(15s), killed_by(SIGTERM));
    // The order follows from the scanner's trap, which waits for the helper before it writes. Had
    // only the scanner been asked, the helper would have slept on, the scanner would have waited
    // for it until both were killed, and the record would lack these lines.
    EXPECT_EQ(read_file(signals_record()), "helper\nscanner\n") << "what the scanner's group was sent";
}

TEST_F(HostSafety, SecondRequestWithinTheGraceStillEndsTheScannersGroupAndPutsTheLogBack) {
    stamp_at("2026-05-01 10:00:00");
    set_mode(log(), 0444);
    clock = default_clock;
    // The scanner and its sleep both hold out, so the first request alone leads to the grace time.
    // The second one must reach a run that is still waiting, or it would not test an interrupted
    // clean-up.
    signal_noting_scanner({SIGTERM}, true);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-1"}));
    ASSERT_TRUE(eventually([&] { return noted_pids().size() == 2; })) << "the scanner did not start";
    const std::vector<int> scanner_processes = noted_pids();
    t.kill(SIGTERM);
    // The first request has reached the scanner, which holds out: the run is in its grace time.
    ASSERT_TRUE(eventually([&] { return exists(signals_record()); }));
    t.kill(SIGTERM);
    // The second signal must not end the run on the spot: the scanner's processes have to be gone
    // and the log's mode and the terminal restored first, as after a single request.
    EXPECT_EQ(t.wait_for_exit(15s), killed_by(SIGTERM));
    for (int pid : scanner_processes) EXPECT_TRUE(process_gone(pid)) << "process " << pid << " outlived the run";
    EXPECT_EQ(mode_of(log()), 0444u) << "the read-only attribute is back";
    const tcflag_t cooked = ECHO | ICANON | ISIG | ECHOCTL;
    EXPECT_EQ(t.settings().c_lflag & cooked, cooked) << "the terminal is as found";
}

TEST_F(HostSafety, HangUpIgnoredByTheCallerStaysIgnoredThroughTheScan) {
    // The scanner waits for this file, so the test decides when the scan ends and can send its
    // signals while the scan is surely going on.
    const std::string go = scratch / "records/go";
    scratch.write("c/fprot/F-PROT",
                  script_start + "echo $$ > " + quoted(pids_record()) + "\nwhile [ ! -e " + quoted(go) +
                      " ]; do sleep 0.05; done\nexit 0\n",
                  0755);
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    // env sets the signal to be ignored and then executes the program, which inherits that. The
    // program has to notice it and must not put a handler of its own in its place, or nohup would
    // lose its effect.
    cmd.args.insert(cmd.args.begin(), {"--ignore-signal=HUP", cmd.program});
    cmd.program = "/usr/bin/env";
    terminal t(cmd);
    ASSERT_TRUE(eventually([&] { return noted_pids().size() == 1; })) << "the scanner did not start";
    // The hang-up goes to the run and then to the scanner. Only afterwards is the scan allowed to
    // end, so a clean exit and a whole stamp show that both lived through it.
    t.kill(SIGHUP);
    ::kill(noted_pids()[0], SIGHUP);
    write_file(go, "");
    EXPECT_EQ(t.wait_for_exit(15s), exited(0));
    EXPECT_EQ(read_file(log()).size(), 20u) << "the scan ended clean and was stamped";
}

// ---- What the scanner leaves behind ---------------------------------------------------

struct left_behind_case {
    const char* name;
    std::string starts;  // the shell command that leaves a process running
};
void PrintTo(const left_behind_case& c, std::ostream* out) { *out << c.name; }

// The first two leave the scanner's process group, by a new session or by a new group, so a signal
// to that group does not reach them. The third also ignores SIGTERM and needs SIGKILL. setsid does
// not fork when its caller leads no group, so $! is the pid of the process left behind.
const left_behind_case left_behind_cases[] = {
    {"DaemonInASessionOfItsOwn", "setsid sleep 60"},
    {"ChildInAGroupOfItsOwn", "perl -e 'setpgrp(0, 0); exec \"sleep\", \"60\"'"},
    {"DaemonIgnoringTermination", "(trap '' TERM; exec setsid sleep 60)"},
};

class LeftBehind : public HostSafety, public ::testing::WithParamInterface<left_behind_case> {};

TEST_P(LeftBehind, IsEndedWhenTheScannerEnds) {
    scratch.write("c/fprot/F-PROT",
                  script_start + GetParam().starts + " </dev/null >/dev/null 2>&1 &\necho $! > " +
                      quoted(pids_record()) + "\nexit 0\n",
                  0755);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    // The scanner ended clean by itself and no one asked the run to stop. Ending the leftover
    // process must therefore not change the result: still 0.
    EXPECT_EQ(t.wait_for_exit(15s), exited(0));
    const std::vector<int> left = noted_pids();
    ASSERT_EQ(left.size(), 1u) << "the scanner started nothing";
    EXPECT_TRUE(process_gone(left[0])) << "process " << left[0] << " outlived the run";
    // Cleans up after a failed check, so that the process does not sleep on beside the tests that
    // follow.
    if (!process_gone(left[0])) ::kill(left[0], SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(HostSafety, LeftBehind, ::testing::ValuesIn(left_behind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostSafety, SchedulerKilledOutrightTakesTheScannerWithIt) {
    // It ignores the hang-up the terminal sends as its session's leader ends.
    const fake_scanner fprot = sleeping_scanner(60, true);
    terminal t(program("cadensav", {"C:\\FPROT", "/D-0"}));
    ASSERT_TRUE(eventually([&] { return fprot.pids().size() == 2; })) << "the scanner did not start";
    // SIGKILL gives the scheduler no chance to clean up, so the scanner's end has to be arranged
    // beforehand. It may come a moment after the scheduler's, hence the polling below.
    const int scanner = fprot.pids()[0];
    t.kill(SIGKILL);
    EXPECT_EQ(t.wait_for_exit(), killed_by(SIGKILL));
    EXPECT_TRUE(eventually([&] { return process_gone(scanner); })) << "the scanner outlived the run";
}

// A process the kernel holds in an uninterruptible wait cannot be ended: 10 s
// after SIGKILL the run ends all the same, and names it in the system log.
TEST_F(HostSafety, WhatSigkillCannotEndIsLeftBehindAfter10SecondsAndNamedInTheSystemLog) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to mount a file system and a /dev of the program's own";
    // A file system that stops answering: a read of its file is held by the kernel.
    const std::string mount_point = scratch.make_dir("unanswering"), read_record = scratch / "records/held-read";
    // The file system writes read_record when a read reaches it. Together with the noted pids this
    // tells the test that cat is really stuck, and not merely started.
    const fuse_mount mount(SUITE_UNANSWERING_FS, {mount_point, read_record}, mount_point);
    ASSERT_TRUE(mount.mounted()) << "the unanswering file system (python3-fusepy) did not mount";
    scratch.write("c/fprot/F-PROT",
                  script_start + "cat " + quoted(mount_point + "/held") + " >/dev/null &\necho $$ $! > " +
                      quoted(pids_record()) + "\nwait\n",
                  0755);
    system_log_sink sink(scratch / "dev");
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    cmd.private_mounts = sink.mounts();
    terminal t(cmd);
    ASSERT_TRUE(eventually([&] { return noted_pids().size() == 2 && exists(read_record); })) << "no read is held";
    const int scanner = noted_pids()[0], reader = noted_pids()[1];
    t.kill(SIGTERM);
    // The scanner's shell ends on the first request, while its cat stays in the kernel's hands.
    // Only the reader is then left for the run to wait for.
    ASSERT_TRUE(eventually([&] { return process_gone(scanner); })) << "the request did not reach the scanner";
    // A further request ends the grace time: SIGKILL at once.
    t.kill(SIGHUP);
    // Measured from the second signal, which starts the 10 s by having SIGKILL sent at once. The
    // run still ends by SIGTERM, the first request, and not by the SIGHUP that came later.
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_EQ(t.wait_for_exit(30s), killed_by(SIGTERM));
    EXPECT_GE(std::chrono::steady_clock::now() - killed, 10s);
    EXPECT_FALSE(process_gone(reader)) << "the kernel holds it";
    const std::string said =
        "processes of the scanner still running 10 s after SIGKILL, left behind: " + std::to_string(reader) + " (cat)";
    bool logged = false;
    for (const std::string& d : sink.wait_for(2, 5s)) {
        const std::optional<log_datagram> entry = parse_log_datagram(d);
        // The entry is looked for by its whole text, which names the reader's pid and program, and
        // then has to carry the right sender and severity 3, an error in syslog's scale. Other
        // messages in the log are passed over.
        if (entry && entry->text == said) logged = entry->ident == "cadensav" && entry->severity == 3;
    }
    EXPECT_TRUE(logged) << said;
}

// ---- Links and the drive boundary --------------------------------------------------

class Links : public HostSafety, public ::testing::WithParamInterface<bool> {
protected:
    // Redeclared here, with run below, so that the commands built in these tests carry the
    // parameter: each test is done once with the kernel's openat2 and once without it, and the
    // path rules must come out the same.
    command program(const std::string& name, std::vector<std::string> args) {
        command cmd = HostSafety::program(name, std::move(args));
        cmd.without_openat2 = GetParam();
        return cmd;
    }
    run_result run(const std::string& name, std::vector<std::string> args) {
        return run_piped(program(name, std::move(args)));
    }
};

TEST_P(Links, LinkToAFileOutsideTheDrivesIsNoLogAndIsNeverWritten) {
    const std::string outside = scratch.write("outside/secret", "not a log", 0444);
    scratch.make_dir("c/shared");
    link(outside, "c/shared/F-PROT.!LG");
    const fake_scanner fprot = scanner(0);
    // /D-0 and /D-1 must give the same result, since a log that leads out of the drive holds no
    // date. Each of the two scans and then fails to write, which makes the two runs counted below.
    for (const char* interval : {"/D-0", "/D-1"}) {
        SCOPED_TRACE(interval);
        const run_result r = run("cadensav", {"C:\\FPROT", "C:\\SHARED\\F-PROT.!LG", interval});
        // Nothing is there to read, so the scan is due; nothing may be made there either.
        EXPECT_EQ(r.status, exited(201)) << r.err;
        EXPECT_EQ(read_file(outside), "not a log");
        EXPECT_EQ(mode_of(outside), 0444u);
    }
    EXPECT_EQ(fprot.runs(), 2);
    const run_result q = run("cadnq", {"C:\\SHARED\\F-PROT.!LG", "/D-1"});
    EXPECT_EQ(q.status, exited(1));
    EXPECT_EQ(q.out, quick_not_found);
    struct stat st {};
    EXPECT_EQ(::lstat((scratch / "c/shared/F-PROT.!LG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
}

TEST_P(Links, LinkToAFolderOutsideInTheMiddleOfAPathLeadsNowhere) {
    // The file outside holds a stamp of the current date. If a link were followed, cadnq would
    // find that date and say it is not exceeded; "not found" thus proves that the path stopped at
    // the link.
    scratch.write("outside/F-PROT.!LG", stamp_at(default_clock));
    link(scratch / "outside", "c/out");
    // Relative to c/work, "../../outside" climbs through the drive's root and out of it. The other
    // link is absolute, so both ways of leaving the drive are tried.
    link("../../outside", "c/work/rel");
    for (const char* path : {"C:\\OUT\\F-PROT.!LG", "C:\\WORK\\REL\\F-PROT.!LG"}) {
        SCOPED_TRACE(path);
        const run_result q = run("cadnq", {path, "/D-1"});
        EXPECT_EQ(q.status, exited(1));
        EXPECT_EQ(q.out, quick_not_found);
    }
    // The scheduler finds no such folder.
    const run_result r = run("cadensav", {"C:\\FPROT", "C:\\OUT\\F-PROT.!LG", "/D-1"});
    // A folder that leads nowhere ends with 202, before any log is considered. A last name that
    // leads out, in the test above, gives 201 after a scan.
    EXPECT_EQ(r.status, exited(202)) << r.err;
}

TEST_P(Links, LinksThatStayInsideTheDriveKeepWorking) {
    scratch.make_dir("c/keep/logs");
    scratch.make_dir("c/shared");
    // None of the three logs exists at first, so the first two links point to files still to be
    // made. The stamp must create the target and not put a file in the link's place.
    link("../keep/relative.lg", "c/shared/REL.LG");
    link(scratch / "c/keep/absolute.lg", "c/shared/ABS.LG");
    link(scratch / "c/keep/logs", "c/linked");
    const fake_scanner fprot = scanner(0);
    const struct {
        const char* log;
        const char* lands_in;
    } cases[] = {
        {"C:\\SHARED\\REL.LG", "c/keep/relative.lg"},
        {"C:\\SHARED\\ABS.LG", "c/keep/absolute.lg"},
        {"C:\\LINKED\\NEW.LG", "c/keep/logs/NEW.LG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        const run_result r = run("cadensav", {"C:\\FPROT", c.log, "/D-1"});
        EXPECT_EQ(r.status, exited(0)) << r.err;
        EXPECT_EQ(read_file(scratch / c.lands_in).size(), 20u);
        const run_result again = run("cadensav", {"C:\\FPROT", c.log, "/D-1"});
        // The second run finds the date that the first one wrote, so reading and writing reached
        // the same file through the link. That is also why three logs and six runs make only three
        // scans.
        EXPECT_EQ(again.out, scheduler_date_not_due) << again.err;
        const run_result q = run("cadnq", {c.log, "/D-1"});
        EXPECT_EQ(q.out, quick_date_not_exceeded);
    }
    struct stat st {};
    for (const char* at : {"c/shared/REL.LG", "c/shared/ABS.LG", "c/linked"}) {
        EXPECT_EQ(::lstat((scratch / at).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << at << " is still a link";
    }
    EXPECT_EQ(fprot.runs(), 3);
}

INSTANTIATE_TEST_SUITE_P(HostSafety, Links, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithoutOpenat2" : "WithOpenat2"; });

// ---- What another user plants where others may write ------------------------------

// A loop device over a file of zero bytes, as a block device of the test's own.
class loop_device {
public:
    // Writes to the device land in a file the test can read back. losetup prints the device it
    // chose, for example "/dev/loop0"; if it fails, name_ stays empty, attached() is false and the
    // destructor detaches nothing.
    explicit loop_device(const std::string& backing) : backing_(backing) {
        write_file(backing, std::string(65536, '\0'), 0600);
        const run_result r = run_piped({.program = "/usr/sbin/losetup", .args = {"-f", "--show", backing}});
        if (r.status == exited(0) && !r.out.empty()) name_ = r.out.substr(0, r.out.find('\n'));
    }
    ~loop_device() {
        if (!name_.empty()) run_piped({.program = "/usr/sbin/losetup", .args = {"-d", name_}});
    }
    // A copy would detach the same device a second time, perhaps after another process had been
    // given it.
    loop_device(const loop_device&) = delete;
    loop_device& operator=(const loop_device&) = delete;

    bool attached() const { return !name_.empty(); }
    // A node of this device at path.
    void make_node(const std::string& path) const {
        struct stat st {};
        // st_rdev is the number of the device that the node stands for. st_dev would be the file
        // system that holds the node, and a node made from it would name another device.
        ASSERT_EQ(::stat(name_.c_str(), &st), 0) << name_;
        ASSERT_EQ(::mknod(path.c_str(), S_IFBLK | 0600, st.st_rdev), 0) << path;
    }
    bool untouched() const { return read_file(backing_) == std::string(65536, '\0'); }

private:
    std::string backing_;
    std::string name_;
};

// The ways in which people other than the owner can add names to a folder. In the sticky one they
// cannot remove what others put there; in the other two whoever may write may also replace names.
enum class shared_folder { sticky_for_all, writable_by_group, writable_through_acl };

std::string folder_kind_name(shared_folder kind) {
    switch (kind) {
        case shared_folder::sticky_for_all:
            return "StickyForAll";
        case shared_folder::writable_by_group:
            return "WritableByGroup";
        case shared_folder::writable_through_acl:
            return "WritableThroughAcl";
    }
    return "Unknown";
}

void PrintTo(shared_folder kind, std::ostream* out) { *out << folder_kind_name(kind); }

class PlantedInASharedFolder : public HostSafety,
                               public ::testing::WithParamInterface<std::tuple<shared_folder, bool>> {
protected:
    // A folder of root's at c/<name> that others may write, as the parameter says.
    void make_shared(const std::string& name) {
        // The folder stays root's own whichever way it is opened, which is what separates the
        // planted objects from those of the folder's owner in the tests below.
        const std::string folder = scratch.make_dir("c/" + name);
        switch (std::get<0>(GetParam())) {
            case shared_folder::sticky_for_all:
                set_mode(folder, 01777);
                break;
            case shared_folder::writable_by_group:
                set_mode(folder, 0775);
                break;
            case shared_folder::writable_through_acl: {
                const run_result r = run_piped({.program = "/usr/bin/setfacl", .args = {"-m", "u:nobody:rwx", folder}});
                ASSERT_EQ(r.status, exited(0)) << r.err;
                break;
            }
        }
    }
    run_result run_log(const std::string& dos_log) {
        command cmd = program("cadensav", {"C:\\FPROT", dos_log, "/D-1"});
        cmd.without_openat2 = std::get<1>(GetParam());
        return run_piped(cmd);
    }
};

TEST_P(PlantedInASharedFolder, IsNoLogAndIsNeverWrittenThrough) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to plant objects of another user";
    const loop_device disk(scratch / "disk.img");
    ASSERT_TRUE(disk.attached()) << "no loop device to be had";
    const std::string root_file = scratch.write("c/keep/root.dat", "root's data");
    // Planted as another user's file, this stamp would make the scan needless if it were believed.
    // The status of 201 shows that it was not: the scan ran and the name was not written either.
    const std::string fresh_stamp = stamp_at(default_clock);
    int fifo_reader = -1;
    // Each in a shared folder of its own, as DRYRUNNR.!LG there.
    const struct {
        // plant puts the object at the log's place, and expect_untouched looks, after the run, at
        // whatever a write through it would have changed: the target, the disk's bytes, the file
        // not yet there, or the FIFO.
        const char* name;
        std::function<void(const std::string& at)> plant;
        std::function<void(const std::string& at)> expect_untouched;
    } cases[] = {
        {"link to a file of root's",
         [&](const std::string& at) {
             ASSERT_EQ(::symlink(root_file.c_str(), at.c_str()), 0);
             give_to_nobody(at);
         },
         [&](const std::string&) { EXPECT_EQ(read_file(root_file), "root's data"); }},
        {"link to a block device",
         [&](const std::string& at) {
             disk.make_node(scratch / "c/keep/disk");
             ASSERT_EQ(::symlink((scratch / "c/keep/disk").c_str(), at.c_str()), 0);
             give_to_nobody(at);
         },
         [&](const std::string&) { EXPECT_TRUE(disk.untouched()); }},
        {"block device of root's", [&](const std::string& at) { disk.make_node(at); },
         [&](const std::string&) { EXPECT_TRUE(disk.untouched()); }},
        {"dangling link",
         [&](const std::string& at) {
             ASSERT_EQ(::symlink((scratch / "c/keep/made.dat").c_str(), at.c_str()), 0);
             give_to_nobody(at);
         },
         [&](const std::string&) { EXPECT_FALSE(exists(scratch / "c/keep/made.dat")); }},
        {"file of another user's holding a stamp of today",
         [&](const std::string& at) {
             write_file(at, fresh_stamp);
             give_to_nobody(at);
         },
         [&](const std::string& at) { EXPECT_EQ(read_file(at), fresh_stamp); }},
        {"FIFO with a reader",
         [&](const std::string& at) {
             ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
             give_to_nobody(at);
             // Opened for both directions, a FIFO does not wait for a partner, and it now has a
             // reader. Without one, a writer's non-blocking open would fail by itself and the test
             // could not tell whether the run had refused the FIFO.
             fifo_reader = ::open(at.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(fifo_reader, 0);
         },
         [&](const std::string&) {
             char byte;
             // This descriptor also counts as a writer, so an empty FIFO answers with EAGAIN and
             // not with 0 for the end. A return of 1 would mean that part of a stamp had gone in.
             EXPECT_EQ(::read(fifo_reader, &byte, 1), -1) << "nothing was written into it";
             EXPECT_EQ(errno, EAGAIN);
         }},
    };
    const fake_scanner fprot = scanner(0);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "share" + std::to_string(index++);
        make_shared(folder);
        const std::string at = scratch / ("c/" + folder + "/DRYRUNNR.!LG");
        c.plant(at);
        const run_result r = run_log("C:\\" + folder + "\\DRYRUNNR.!LG");
        // As a name that does not exist: the scan runs, the stamp cannot be written.
        EXPECT_EQ(r.status, exited(201)) << r.err;
        c.expect_untouched(at);
        EXPECT_EQ(list_dir(scratch / ("c/" + folder)), std::vector<std::string>{"DRYRUNNR.!LG"}) << "nothing made";
    }
    // By now index is the number of cases, so this says that each planted object led to one scan.
    // A single believed stamp would leave the count one short.
    EXPECT_EQ(fprot.runs(), index);
    if (fifo_reader >= 0) ::close(fifo_reader);
}

TEST_P(PlantedInASharedFolder, WhatTheRunningUserOrTheFolderOwnerMadeIsUsed) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to make objects of another user";
    // The counterpart of the test before: the folders are just as open, but the object belongs to
    // the running user or to the folder's owner, and such an object must still serve as the log.
    const struct {
        const char* name;
        bool folder_of_nobody;
        std::function<void(const std::string& at, const std::string& target)> make;
    } cases[] = {
        {"link of root's", false,
         [](const std::string& at, const std::string& target) { ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0); }},
        {"link of the folder's owner", true,
         [](const std::string& at, const std::string& target) {
             ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
             give_to_nobody(at);
         }},
        {"file of the folder's owner", true,
         [](const std::string& at, const std::string&) {
             write_file(at, "old record");
             give_to_nobody(at);
         }},
        {"file of root's", false, [](const std::string& at, const std::string&) { write_file(at, "old record"); }},
    };
    const fake_scanner fprot = scanner(0);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "share" + std::to_string(index);
        make_shared(folder);
        if (c.folder_of_nobody) give_to_nobody(scratch / ("c/" + folder));
        const std::string at = scratch / ("c/" + folder + "/DRYRUNNR.!LG");
        // The index moves on only here, after the folder's name was built from it, so share0 goes
        // with log0. The cases that make a plain file do not use their target.
        const std::string target = scratch.write("c/keep/log" + std::to_string(index++), "old record");
        c.make(at, target);
        const run_result r = run_log("C:\\" + folder + "\\DRYRUNNR.!LG");
        EXPECT_EQ(r.status, exited(0)) << r.err;
        // "old record" has 10 characters, so 20 bytes can only be a new stamp. Reading at follows
        // a link, and the same check therefore serves links and files alike.
        EXPECT_EQ(read_file(at).size(), 20u) << "stamped";
    }
    EXPECT_EQ(fprot.runs(), index);
}

INSTANTIATE_TEST_SUITE_P(HostSafety, PlantedInASharedFolder,
                         ::testing::Combine(::testing::Values(shared_folder::sticky_for_all,
                                                              shared_folder::writable_by_group,
                                                              shared_folder::writable_through_acl),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return folder_kind_name(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_WithoutOpenat2" : "_WithOpenat2");
                         });

// A device is written only when it is the null device or was named with no
// link on the way; a block device never.
TEST_F(HostSafety, DevicesAreWrittenOnlyWhenNamedPlainlyOrTheNullDevice) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to make device nodes";
    const loop_device disk(scratch / "disk.img");
    ASSERT_TRUE(disk.attached()) << "no loop device to be had";
    scratch.make_dir("c/dev");
    // On Linux character device 1,3 is the null device and 1,5 the zero device. Nodes made with
    // these numbers behave like those in /dev, yet lie inside drive C.
    ASSERT_EQ(::mknod((scratch / "c/dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod((scratch / "c/dev/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
    disk.make_node(scratch / "c/dev/disk");
    for (const char* name : {"null", "zero", "disk"})
        link("../dev/" + std::string(name), "c/work/" + std::string(name) + ".lg");
    // The zero device makes the difference visible: named plainly it is written and gives 0,
    // through a link it is refused with 201. The null device is taken both ways, the block device
    // in neither.
    const struct {
        const char* log;
        int errorlevel;
    } cases[] = {
        {"C:\\DEV\\NULL", 0},       {"C:\\WORK\\NULL.LG", 0}, {"C:\\DEV\\ZERO", 0},
        {"C:\\WORK\\ZERO.LG", 201}, {"C:\\DEV\\DISK", 201},   {"C:\\WORK\\DISK.LG", 201},
    };
    const fake_scanner fprot = scanner(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        const run_result r = run("cadensav", {"C:\\FPROT", c.log, "/D-1"});
        EXPECT_EQ(r.status, exited(c.errorlevel)) << r.err;
    }
    EXPECT_TRUE(disk.untouched());
    // Six scans for six names: none of the devices yields a date that would make a scan needless,
    // and a refused one is noticed only when the stamp is due.
    EXPECT_EQ(fprot.runs(), 6);
}

// ---- The scanner started as it was found ------------------------------------------------

// Another user swaps a folder on the scanner's path for a link out of the
// drive, and back, as fast as it can while root runs the scheduler again and
// again: whatever runs must be the file the scheduler found inside the drive.
// Another user (nobody) swapping the names "swap" and "other" of the folder
// as fast as it can, until the process is killed.
pid_t start_swapping_as_nobody(const std::string& in) {
    // The caller gets the pid and has to kill and reap the process, since its loop has no end of
    // its own. After a failed fork the caller gets -1 and must check for it before using the
    // number in kill.
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(1);
        // The folder is held by descriptor, so each swap saves a path lookup. RENAME_EXCHANGE
        // trades the two names in one step: "swap" exists at every moment and is now the real
        // folder, now the link, so a run never fails merely because the name was missing.
        const int folder = ::open(in.c_str(), O_PATH | O_DIRECTORY);
        for (;;) ::renameat2(folder, "swap", folder, "other", RENAME_EXCHANGE);
    }
    return swapper;
}

TEST_F(HostSafety, ScannerFolderSwappedForALinkNeverRunsAProgramOutsideTheDrive) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to swap as another user";
    // Open to all and without the sticky bit, so that the other user may rename names that are not
    // its own.
    const std::string team = scratch.make_dir("c/team", 0777);
    const fake_scanner inside = make_fake_scanner(scratch.make_dir("c/team/swap"), scratch / "records", {});
    const std::string outside_runs = scratch / "records/outside.runs";
    scratch.write("outside/F-PROT", "#!/bin/sh\necho ran >> " + outside_runs + "\nexit 0\n", 0755);
    for (const char* at : {"c/team/swap", "outside", "outside/F-PROT"})
        ASSERT_EQ(::chown((scratch / at).c_str(), 65534, 65534), 0) << at;
    ASSERT_EQ(::symlink((scratch / "outside").c_str(), (team + "/other").c_str()), 0);

    // The other user's swapping, for as long as the runs go on.
    const pid_t swapper = start_swapping_as_nobody(team);
    ASSERT_GT(swapper, 0);
    int runs = 0;
    const auto end = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < end) {
        // The result is not looked at, because a run that meets the link may rightly fail. What
        // counts is which program was started, and each of the two keeps its own record.
        run("cadensav", {"C:\\TEAM\\SWAP", "/D-0"});
        ++runs;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    // The program outside appends "ran" and a newline, 4 bytes, at each start, so the record's
    // size divided by 4 is the number of starts. The message is put together only if the check
    // fails, when the file exists.
    EXPECT_FALSE(exists(outside_runs)) << read_file(outside_runs).size() / 4 << " of " << runs
                                       << " runs started the program outside";
    // At least one run has to have found the real folder. If all of them had failed early, the
    // missing record outside would prove nothing.
    EXPECT_GT(inside.runs(), 0) << "of " << runs << " runs";
}

TEST_F(HostSafety, LogFolderSwappedForALinkNeverGetsAStampOutsideTheDrive) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to swap as another user";
    const std::string team = scratch.make_dir("c/team", 0777);
    scratch.make_dir("c/team/swap");
    const std::string outside = scratch.make_dir("outside");
    for (const std::string& at : {team + "/swap", outside}) ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0) << at;
    ASSERT_EQ(::symlink(outside.c_str(), (team + "/other").c_str()), 0);
    const fake_scanner fprot = scanner(0);

    // The other user's swapping, for as long as the stamps go on.
    const pid_t swapper = start_swapping_as_nobody(team);
    ASSERT_GT(swapper, 0);
    int runs = 0, stamped = 0;
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        // The comparison adds 1 for a run that stamped and 0 for one that met the link and failed.
        // Failures are expected here and are not errors.
        stamped += run("cadensav", {"C:\\FPROT", "C:\\TEAM\\SWAP\\F-PROT.!LG", "/D-0"}).status == exited(0);
        ++runs;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    // Not even a passing file may appear outside: the folder is checked for any name at all, so a
    // new record begun there and left unrenamed would show as well.
    EXPECT_EQ(list_dir(outside), std::vector<std::string>{}) << "after " << runs << " runs";
    EXPECT_GT(stamped, 0) << "of " << runs << " runs";
}

// ---- A folder out of reach ------------------------------------------------------------

TEST_F(HostSafety, LogInAFolderOutOfReachIsALogThatCannotBeOpened) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
    // The stamp is of the current date, so the log would make the scan needless if it could be
    // read. The run must not treat a folder it may not enter as an absent log and scan, but has to
    // say that it cannot open it.
    scratch.write("c/private/F-PROT.!LG", stamp_at(default_clock));
    set_mode(scratch / "c/private", 0700);
    set_mode(scratch / "c/work", 0777);
    const fake_scanner fprot = scanner(0);
    command cmd = program("cadensav", {"C:\\FPROT", "C:\\PRIVATE\\F-PROT.!LG", "/D-1"});
    cmd.as_nobody = true;
    const int runs_before = fprot.runs();
    const run_result r = run_piped(cmd);
    // 200 stands for a log that could not be opened before the scan, 201 for one that could not be
    // written after it. The unchanged count of scans confirms which of the two happened.
    EXPECT_EQ(r.status, exited(200)) << r.err;
    EXPECT_NE(r.err.find(" Cannot open the Log File C:\\PRIVATE\\F-PROT.!LG\n                      Please contact "
                         "your PC or LAN Manager.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Please Wait."), std::string::npos) << "no scan";
    EXPECT_EQ(fprot.runs(), runs_before);

    command quick = program("cadnq", {"C:\\PRIVATE\\F-PROT.!LG", "/D-1"});
    quick.as_nobody = true;
    const run_result q = run_piped(quick);
    // The quick checker has no separate answer for this: out of reach and absent both give 1 and
    // "not found".
    EXPECT_EQ(q.status, exited(1));
    EXPECT_EQ(q.out, quick_not_found);
}

TEST_F(HostSafety, LogThatCannotBeWrittenAfterACleanScanEndsWith201) {
    // What stands at the default log's place, both before the run and after it. A failed write
    // must leave it as it was, and the switch at the end checks that for each kind.
    enum class left { no_file, empty_folder, pipe };
    struct unwritable_log {
        const char* what;
        std::vector<std::string> args;
        left where_the_default_log_was;
        const char* first_line;
        const char* second_line;
    };
    const std::string default_log = scratch / "c/work/F-PROT.!LG";
    const unwritable_log cases[] = {
        {"named log on a full device",
         {"C:\\FPROT", "E:\\FULL", "/D-0"},
         left::no_file,
         "          Cannot open the Log File E:\\FULL\n",
         "                       Please contact your PC or LAN Manager.\n"},
        // Found as no log, so the scan is due; the write cannot open a folder.
        {"default log that is a folder",
         {"C:\\FPROT", "/D-1"},
         left::empty_folder,
         "          Can not open the Log File C:\\WORK\\F-PROT.!LG\n",
         "                        Please contact your PC or LAN Manager.\n"},
        // A pipe is no file either, and as nobody reads it the write cannot open it.
        {"default log that is a pipe",
         {"C:\\FPROT", "/D-1"},
         left::pipe,
         "          Can not open the Log File C:\\WORK\\F-PROT.!LG\n",
         "                        Please contact your PC or LAN Manager.\n"},
    };
    for (const unwritable_log& c : cases) {
        SCOPED_TRACE(c.what);
        // The last round's folder or pipe must go first, as the next kind could not be made at the
        // same name. remove_tree is used because what was left may be a folder.
        remove_tree(default_log);
        if (c.where_the_default_log_was == left::empty_folder) scratch.make_dir("c/work/F-PROT.!LG");
        if (c.where_the_default_log_was == left::pipe) {
            ASSERT_EQ(::mkfifo(default_log.c_str(), 0644), 0);
        }
        const fake_scanner fprot = scanner(0);
        command cmd = program("cadensav", c.args);
        // Drive E is the host's /dev, so E:\FULL is /dev/full, a device that can be opened but
        // refuses each write for want of space. This brings about a full disk without filling one.
        cmd.env.drives({{'C', scratch / "c"}, {'D', scratch / "d"}, {'E', "/dev"}});
        own_run_locks(cmd, scratch);
        const run_result r = run_piped(cmd);
        EXPECT_EQ(r.status, exited(201));
        EXPECT_EQ(fprot.runs(), 1) << "the scan ran before the log was written";
        EXPECT_NE(r.err.find(std::string(c.first_line) + c.second_line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Press any key to continue."), std::string::npos);
        // In a build with sanitizers their reports go to standard error as well. The failing paths
        // tested here are seldom taken, so a memory error or undefined behaviour in them is looked
        // for too.
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        struct stat st {};
        switch (c.where_the_default_log_was) {
            case left::no_file:
                EXPECT_FALSE(exists(default_log));
                break;
            case left::empty_folder:
                EXPECT_TRUE(list_dir(default_log).empty()) << "the folder is left as it was";
                break;
            case left::pipe:
                // lstat, not open: opening a pipe that has no writer would block the test. The
                // type alone shows that the pipe was not replaced by an ordinary file.
                EXPECT_EQ(::lstat(default_log.c_str(), &st), 0);
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
                break;
        }
    }
}

// A file size limit makes the log write fail like a full device: 201, never
// the end of the run by SIGXFSZ.
TEST_F(HostSafety, FileSizeLimitMakesTheLogWriteFailWith201NotKillTheRun) {
    // A scanner that writes nothing: the limit holds for it too.
    scratch.write("c/fprot/F-PROT", "#!/bin/sh\nexit 0\n", 0755);
    command cmd = program("cadensav", {"C:\\FPROT", "/D-0"});
    cmd.file_size_limit = 0;
    // The clock library writes files of its own as it loads; /D-0 needs no clock.
    cmd.env.unset("LD_PRELOAD");
    const run_result r = run_piped(cmd);
    // Writing past the limit raises SIGXFSZ, which by default kills the process. An ordinary exit
    // with 201 shows that the run took the failed write as an error instead.
    EXPECT_EQ(r.status, exited(201)) << r.err;
    EXPECT_NE(r.err.find("Can not open the Log File C:\\WORK\\F-PROT.!LG"), std::string::npos) << r.err;
    // The scan was clean, but the message that says so must not appear when its stamp could not be
    // kept.
    EXPECT_EQ(r.out.find("F-PROT found no viruses."), std::string::npos);
}

}  // namespace
}  // namespace e2e
