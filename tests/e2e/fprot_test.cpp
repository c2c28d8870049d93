// The F-PROT front end over the real ClamAV: its command-line scanner and its
// daemon, with a signature database the tests write (no anti-virus test file
// is kept anywhere): a body signature for a marker string of the suite's own,
// a hash signature, and a heuristic one. Each case checks the errorlevel the
// scheduler's panels read and the lines that name what was found.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clamd_process.hpp"
#include "daemon_socket.hpp"
#include "front_end_command.hpp"
#include "harness/text_of_tests.hpp"
#include "program_texts.hpp"
#include "suite_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Built here, so that no file of the suite carries them whole.
const std::string virus_marker = std::string("CADENSAV-TEST-") + "VIRUS-MARKER-7f3a9c";
// A text holding this marker matches the signature whose name begins with Heuristics, which the
// front end lists as Suspicious with errorlevel 8, while the virus marker gives Infection and 3.
// Neither marker is part of the other, so a file can match one signature alone.
const std::string suspicious_marker = std::string("CADENSAV-TEST-") + "SUSPICIOUS-MARKER-42";
// write_database hashes these same bytes and the hash case writes them as a file, so the two stay
// in step when the text is changed. The signature holds the size as well as the hash: the line end
// counts towards its 43 bytes.
const std::string hashed_content = "a file the test database knows by its hash\n";

// A zip archive of stored (uncompressed) entries.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The CRC-32 that zip uses, a bit at a time from the lowest: 0u - (crc & 1u) is all ones when
    // the bit shifted out was set and zero otherwise, so the polynomial is mixed in without a
    // branch. Empty data gives ~0xFFFFFFFF, which is 0. A wrong sum here would leave archives that
    // a strict reader refuses.
    auto crc32 = [](const std::string& data) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char c : data) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // Appends the lowest bytes of the value first, as zip wants its numbers whatever the host's
    // byte order. le(out, 0x04034b50, 4) appends 50 4B 03 04, which reads PK and two control
    // bytes.
    auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The archive takes the local headers with their data, while the directory gathers the central
    // headers on the side. It can be joined on only after the last entry, since a zip keeps its
    // directory behind the data.
    std::string archive, directory;
    for (const auto& [name, data] : entries) {
        // Taken before this entry's header is appended, so it is where that header begins: 0 for
        // the first entry. The central header carries it, and a reader finds the entry by it.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        const std::uint32_t crc = crc32(data), size = static_cast<std::uint32_t>(data.size());
        // One writer for both kinds of header, since the central one holds the local one's fields
        // in the same order with a few more around them. The local form is 30 bytes and the name,
        // the central one 46 bytes and the name. The order of the calls is the format itself, so
        // none may be moved.
        auto header = [&](std::string& out, bool central) {
            le(out, central ? 0x02014b50u : 0x04034b50u, 4);
            if (central) le(out, 20, 2);  // made by
            le(out, 20, 2);               // needed to extract
            le(out, 0, 2);                // flags
            le(out, 0, 2);                // stored
            le(out, 0, 4);                // time and date
            le(out, crc, 4);
            // The size is written twice, as the packed and as the unpacked length, which are equal
            // because the entries are stored and not deflated. That also leaves a marker inside
            // the archive readable in its raw bytes.
            le(out, size, 4);
            le(out, size, 4);
            le(out, static_cast<std::uint32_t>(name.size()), 2);
            le(out, 0, 2);  // extra
            if (central) {
                le(out, 0, 2);  // comment
                le(out, 0, 2);  // disk
                le(out, 0, 2);  // internal attributes
                le(out, 0, 4);  // external attributes
                le(out, offset, 4);
            }
            out += name;
        };
        header(archive, false);
        archive += data;
        header(directory, true);
    }
    // Has to be read before the directory is appended: afterwards the archive's size would point
    // behind the directory instead of to its start.
    const std::uint32_t directory_offset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    // The closing record, 22 bytes long, by which a reader finds the directory from the end of the
    // file. With no entries it is the whole archive.
    le(archive, 0x06054b50u, 4);
    // Two disk numbers of two bytes each, both zero, written in one call.
    le(archive, 0, 4);
    // The count stands twice, once for the entries on this disk and once for the whole archive. It
    // has two bytes, so more than 65,535 entries would not fit.
    le(archive, static_cast<std::uint32_t>(entries.size()), 2);
    le(archive, static_cast<std::uint32_t>(entries.size()), 2);
    le(archive, static_cast<std::uint32_t>(directory.size()), 4);
    le(archive, directory_offset, 4);
    le(archive, 0, 2);
    return archive;
}

// A chain of depth folders of one name below base, a file at its bottom:
// made and removed through descriptors, since its paths outgrow the host's.
void make_chain(const std::string& base, const std::string& name, int depth, const std::string& content) {
    // Each level is made and opened relative to its parent's descriptor, so no call ever gets more
    // than one name. Twenty levels of 250 letters make a path of over 5,000 bytes, more than one
    // call takes, yet every step here stays short.
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << i;
        // The child is opened before the parent is closed, since its name means something only
        // relative to the parent. At most two descriptors are open at a time, so 30,000 levels do
        // not run into the limit on open files.
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(fd = next, 0);
    }
    const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(file);
    ::close(fd);
}

// The counterpart of make_chain, to be called with the same base, name and depth. It goes down to
// the bottom, removes the file there, then comes back up and removes the folders behind it. The
// base itself stays.
void remove_chain(const std::string& base, const std::string& name, int depth) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ::unlinkat(fd, "bottom.txt", 0);
    // From the bottom up, because a folder can be removed only when it is empty. The parent is
    // reached through "..", the child's descriptor is closed, and the child is then removed by its
    // name in the parent. After depth steps the descriptor is the base's.
    for (int i = 0; i < depth && fd >= 0; ++i) {
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ::unlinkat(up, name.c_str(), AT_REMOVEDIR);
        fd = up;
    }
    ::close(fd);
}

// Each test gets a scratch tree with a C: drive in it, the front end and its engine side by side
// in C:\FPROT, a database of three signatures and empty cache folders. The tests fill c/data, run
// the front end through scan or front_end and compare the errorlevel and the printed lines.
class FrontEnd : public suite_test {
protected:
    void SetUp() override {
        // The two programs have to lie in one folder: the front end looks for its engine beside
        // itself, and the self-test case that removes the engine from here gets that very message.
        copy_program("F-PROT", scratch / "c/fprot", "F-PROT");
        copy_program("fprot-engine", scratch / "c/fprot", "fprot-engine");
        scratch.make_dir("c/data");
        write_database(scratch.make_dir("db"));
        // The cache folders the runs keep theirs in: one for root, one for nobody.
        scratch.make_dir("cache");
        // Open to its owner alone, and given to nobody below when the suite runs as root. A cache
        // folder that belongs to another user would not be accepted by a run as nobody.
        scratch.make_dir("cache-nobody", 0700);
        if (running_as_root()) {
            ASSERT_EQ(::chown((scratch / "cache-nobody").c_str(), 65534, 65534), 0);
        }
    }

    // A run as nobody, with nobody's cache folder.
    static void run_as_nobody(command& cmd, const scratch_dir& scratch, bool as_nobody = true) {
        // With as_nobody false the command keeps its user and its cache folder, so a table of
        // cases can pass its flag straight through. With it true both change together: nobody
        // could not write in root's cache folder.
        cmd.as_nobody = as_nobody;
        if (as_nobody) cmd.env.set("XDG_CACHE_HOME", scratch / "cache-nobody");
    }

    // The folder has to lie below the scratch directory, because scratch.write takes a name
    // relative to it: with a scratch path of 6 characters the relative name begins at character 7,
    // behind the slash. A folder elsewhere would give a wrong name. hashed.txt goes to the
    // scratch's top, outside C:, so that no scan of the drive meets it.
    void write_database(const std::string& folder) {
        // A body signature is a name, a target type, an offset and the bytes in hexadecimal; 0 and
        // * stand for any type of file and any place in it. ClamAV adds .UNOFFICIAL to the names
        // of signatures from databases other than its own, which is why the expected lines end in
        // it and these do not.
        scratch.write(folder.substr(scratch.path().size() + 1) + "/suite.ndb",
                      "Cadensav.Test.Virus:0:*:" + hex_of(virus_marker) + "\n" +
                          "Heuristics.Cadensav.Test.Suspicious:0:*:" + hex_of(suspicious_marker) + "\n");
        const std::string hashed = scratch.write("hashed.txt", hashed_content);
        // The first 32 characters of md5sum's output are the hash, and the file's name follows
        // them. With the size and a name they make the third signature of the database, so the
        // lines that expect "3 signatures" depend on the number written in this function.
        const run_result md5 = run_piped({.program = "/usr/bin/md5sum", .args = {hashed}});
        ASSERT_EQ(md5.status, exited(0));
        scratch.write(folder.substr(scratch.path().size() + 1) + "/suite.hdb",
                      md5.out.substr(0, 32) + ":" + std::to_string(hashed_content.size()) + ":Cadensav.Test.Hashed\n");
    }

    // Returns the command without running it, so that a test can still change its environment, its
    // user or its drives. Where none of that is needed, scan runs it at once.
    command front_end(std::vector<std::string> words) {
        return front_end_command(program("cadensav", {}), scratch, std::move(words));
    }

    // Standard output is a pipe here, so the summary comes on one line and no progress line is
    // drawn; the tests that need a screen use terminal instead. The time limit keeps a hanging
    // scan from holding up the suite.
    run_result scan(std::vector<std::string> words) { return run_piped(front_end(std::move(words)), {.timeout = 60s}); }

    // 38 bytes in all: the marker's 33, two before it and three after. The tests of changed
    // content rely on the length being the same at each call.
    std::string infected_text() const { return "x " + virus_marker + " x\n"; }
};

// ---- What is found, and the errorlevel that says it ------------------------------

TEST_F(FrontEnd, EachKindOfFindingGivesItsErrorlevelAndLine) {
    // The rows cover the four errorlevels of a scan that ran: 0 for nothing found, 1 for an error,
    // 3 for an infection and 8 for something suspicious alone. Where a virus and a suspicious file
    // stand together 3 wins, though 8 is the larger number, so the result is no maximum.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below c/data
        std::vector<std::string> words;
        int errorlevel;
        std::vector<std::string> lines;  // each on the standard output
    } cases[] = {
        {"clean tree",
         {{"a.txt", "clean\n"}, {"sub/b.txt", "clean too\n"}},
         {"C:\\DATA"},
         0,
         {"Scanned 2 files: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."}},
        {"infected plain file",
         {{"a.txt", "clean\n"}, {"sub/bad.txt", infected_text()}},
         {"C:\\DATA"},
         3,
         {"C:\\data\\sub\\bad.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL",
          "Scanned 2 files: 1 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."}},
        {"infected zip",
         {{"bad.zip", zip_of({{"inner.txt", infected_text()}})}},
         {"C:\\DATA"},
         3,
         {"C:\\data\\bad.zip  Infection: Cadensav.Test.Virus.UNOFFICIAL"}},
        {"infected nested zip",
         {{"nest.zip", zip_of({{"inner.zip", zip_of({{"deep.txt", infected_text()}})}})}},
         {"C:\\DATA"},
         3,
         {"C:\\data\\nest.zip  Infection: Cadensav.Test.Virus.UNOFFICIAL"}},
        {"hash signature",
         {{"known.txt", hashed_content}},
         {"C:\\DATA"},
         3,
         {"C:\\data\\known.txt  Infection: Cadensav.Test.Hashed.UNOFFICIAL"}},
        {"suspicious only",
         {{"odd.txt", "y " + suspicious_marker + " y\n"}},
         {"C:\\DATA"},
         8,
         {"C:\\data\\odd.txt  Suspicious: Heuristics.Cadensav.Test.Suspicious.UNOFFICIAL",
          "Scanned 1 file: 0 infected, 1 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."}},
        {"a virus wins over the suspicious",
         {{"odd.txt", "y " + suspicious_marker + " y\n"}, {"bad.txt", infected_text()}},
         {"C:\\DATA"},
         3,
         {"Scanned 2 files: 1 infected, 1 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."}},
        {"missing path",
         {{"a.txt", "clean\n"}},
         {"C:\\NOWHERE", "C:\\DATA"},
         1,
         {"C:\\NOWHERE  Not scanned: there is no such file or folder",
          "Scanned 1 file: 0 infected, 0 suspicious, 1 error; 0 not readable by this user, 0 not scanned whole."}},
        {"unknown switch",
         {{"a.txt", "clean\n"}},
         {"C:\\DATA", "/NOMEM"},
         1,
         {"F-PROT: /NOMEM is no switch of this scanner (/HARD, /LIST, /FULL and /REPORT=file are)."}},
        {"every file listed",
         {{"a.txt", "clean\n"}, {"bad.txt", infected_text()}},
         {"c:\\data", "/list"},
         3,
         {"C:\\data\\a.txt  OK", "C:\\data\\bad.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each row, since the summaries count files exactly: one left from the row
        // before would turn "Scanned 1 file" into 2.
        remove_tree(scratch / "c/data");
        scratch.make_dir("c/data");
        for (const auto& [name, data] : c.files) scratch.write("c/data/" + name, data);
        const run_result r = scan(c.words);
        EXPECT_EQ(r.status, exited(c.errorlevel)) << r.out << r.err;
        // The line is looked for with its line end, so a summary that went on behind the expected
        // words would not pass. Its beginning is not pinned down, nor is the order of the lines.
        for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << r.out;
    }
}

TEST_F(FrontEnd, ContentPastALimitIsListedAsNotScannedWholeAndNeverAsClean) {
    // Made by python3's zipfile: deflated, so that no marker shows through.
    const std::string make_zips = R"(
import io, sys, zipfile
def zipped(members):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members: z.writestr(name, data)
    return b.getvalue()
data = sys.argv[2].encode()
for i in range(25): data = zipped([("in.zip" if i else "bad.txt", data)])
open(sys.argv[1] + "/nested.zip", "wb").write(data)
open(sys.argv[1] + "/many.zip", "wb").write(zipped([("m%d.txt" % i, "clean") for i in range(30)]))
)";
    // Each row goes past one limit: 200,038 bytes against 100,000, 25 zip layers against 16, and
    // 30 members against 10. The last field is the limit's name as the front end prints it.
    const struct {
        const char* name;
        const char* file;
        const char* variable;
        const char* value;
        const char* limit;
    } cases[] = {
        {"file size", "big.bin", "FPROT_MAX_FILESIZE", "100000", "file size"},
        {"recursion", "nested.zip", "FPROT_MAX_RECURSION", "16", "recursion"},
        {"files per archive", "many.zip", "FPROT_MAX_FILES", "10", "files per archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(scratch / "c/data");
        const std::string data = scratch.make_dir("c/data");
        // The big file is plain text written here; the two archives come out of the script
        // together.
        if (std::string(c.file) == "big.bin") {
            // The marker past the limit: found only when scanned whole.
            scratch.write("c/data/big.bin", std::string(200000, 'z') + infected_text());
        } else {
            ASSERT_EQ(
                run_piped({.program = "/usr/bin/python3", .args = {"-c", make_zips, data, infected_text()}}).status,
                exited(0));
            // The script makes both archives at each call, so the one this row is not about is
            // removed. Left there, the nested archive would be scanned too and its virus would
            // change the errorlevel of the run over the many members.
            ASSERT_EQ(::unlink((data + "/" + (std::string(c.file) == "many.zip" ? "nested.zip" : "many.zip")).c_str()),
                      0);
        }
        // The limit is set for this command only. The run further down goes through scan, which
        // builds a fresh command, and so has the default limits.
        command cmd = front_end({"C:\\DATA"});
        cmd.env.set(c.variable, c.value);
        const run_result r = run_piped(cmd, {.timeout = 60s});
        // A file cut off at a limit counts as neither a finding nor an error, so the errorlevel
        // stays 0 although two of the three files hold the marker. The line checked next is what
        // tells such a file from a clean one.
        EXPECT_EQ(r.status, exited(0)) << r.out << r.err;
        EXPECT_NE(
            r.out.find(std::string("C:\\data\\") + c.file + "  Not scanned whole: over the " + c.limit + " limit\n"),
            std::string::npos)
            << r.out;
        // Under the default limits the same file is scanned whole.
        if (std::string(c.file) != "many.zip") {
            // Shows that the marker is really there and that only the limit kept it from being
            // found. The archive of many members is left out because its members are clean and
            // would give 0 both times.
            const run_result whole = scan({"C:\\DATA"});
            EXPECT_EQ(whole.status, exited(3)) << whole.out;
        }
    }
}

// ---- Names the host's paths cannot hold, and folders that move ----------------------

TEST_F(FrontEnd, LongPathsNamesWithLineBreaksAndDeepTreesAreScanned) {
    // The first row makes a path the host refuses in one call: 20 levels of 251 bytes are 5,020,
    // over 4,096. The second keeps the names short and the depth great, so that a walk which
    // called itself once per folder would use up the small stack.
    const struct {
        const char* name;
        std::string folder;  // one level's name
        int depth;
        bool small_stack;
    } cases[] = {
        {"a path longer than the host's 4,096 bytes", std::string(250, 'L'), 20, false},
        {"a tree 30,000 folders deep on a 4 MiB stack", "d", 30000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(scratch / "c/data");
        const std::string data = scratch.make_dir("c/data");
        make_chain(data, c.folder, c.depth, infected_text());
        command cmd = front_end({"C:\\DATA"});
        if (c.small_stack) {
            // The shell lowers its own stack limit, in units of 1,024 bytes, and then becomes the
            // program, which inherits it. The word after the script is $0, so the program's path
            // goes there and its own words follow as "$@". The path is copied into the arguments
            // before cmd.program is overwritten below.
            cmd.args.insert(cmd.args.begin(), {"-c", "ulimit -s 4096 && exec \"$0\" \"$@\"", cmd.program});
            cmd.program = "/bin/sh";
        }
        const run_result r = run_piped(cmd, {.timeout = 100s});
        // Taken away right after the run and before anything is checked, so that the chain is gone
        // whatever the result. Depth and name must be those it was made with.
        remove_chain(data, c.folder, c.depth);
        // The messages are cut to 2,000 characters, since one path of the deep tree alone has
        // 60,000.
        EXPECT_EQ(r.status, exited(3)) << r.out.substr(0, 2000) << r.err;
        EXPECT_NE(r.out.find("bottom.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL"), std::string::npos)
            << r.out.substr(0, 2000);
    }
    remove_tree(scratch / "c/data");
    // A line break in a name would split the listed line in two if it were printed as it is. Only
    // the part behind the break is looked for, so this holds whatever stands in the break's place;
    // the tests of names check the mark itself.
    scratch.write("c/data/two\nlines.txt", infected_text());
    const run_result r = scan({"C:\\DATA"});
    EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
    EXPECT_NE(r.out.find("lines.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL"), std::string::npos) << r.out;
}

TEST_F(FrontEnd, AFolderSwappedForALinkDuringTheScanNeverLeadsOut) {
    // Outside the drive: a file that must never be scanned.
    scratch.write("outside/marker.txt", infected_text());
    // Fifty files keep the walk inside the folder for a while, so that swaps fall before, during
    // and after its reading.
    for (int i = 0; i < 50; ++i) scratch.write("c/data/sub/f" + std::to_string(i) + ".txt", "clean\n");
    const std::string sub = scratch / "c/data/sub", link = scratch / "c/data/link";
    ASSERT_EQ(::symlink((scratch / "outside").c_str(), link.c_str()), 0);
    std::atomic<bool> done{false};
    // RENAME_EXCHANGE trades the two names in one step, so both exist at every moment and the walk
    // finds either the folder or the link, never a gap. With two plain renames it would often meet
    // a missing name instead of the link.
    std::thread swapper([&] {
        while (!done) ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    const auto until = std::chrono::steady_clock::now() + 4s;
    int runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        const run_result r = scan({"C:\\DATA"});
        ++runs;
        // Only an infection is ruled out, not other errorlevels, since a tree that changes under
        // the walk may give errors. The sole infected file lies outside the drive, so 3 would mean
        // that the walk had followed the link. The name marker.txt must not be listed either.
        EXPECT_NE(r.status, exited(3)) << r.out;
        EXPECT_EQ(r.out.find("marker"), std::string::npos) << r.out;
    }
    // The flag has to be set before the join, or the swapping loop would never end and the join
    // would wait for good.
    done = true;
    swapper.join();
    EXPECT_GT(runs, 1);
}

// A big file goes to the engine before the walk that scans would meet it:
// another user swapping it (or its folder) for a link to a file outside the
// drive, over and over, never gets that file scanned under its name.
TEST_F(FrontEnd, ABigFileSwappedForALinkBeforeItsHandOverNeverLeadsOut) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to run the swapper as nobody";
    const std::string big(2 << 20, 'c');
    // The marker stands in the middle, 1 MiB in, and the file is 38 bytes longer than the harmless
    // one. Wherever the engine were led to it, the finding would show under the name of the file
    // inside the drive.
    const std::string marked = big.substr(0, 1 << 20) + infected_text() + big.substr(1 << 20);
    scratch.write("outside/big.bin", marked, 0644);
    const std::string theirs = scratch.make_dir("c/data/theirs");
    // Either the file itself is traded for a link to a file, or the folder above it for a link to
    // a folder that holds a file of the same name. The second catches a hand-over that checks only
    // the last part of the path.
    const struct {
        const char* name;
        std::string swapped;  // exchanged with the link "spare" to the outside
        std::string link_to;
    } cases[] = {
        {"the file", theirs + "/big.bin", scratch / "outside/big.bin"},
        {"its folder", theirs + "/sub", scratch / "outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(theirs);
        scratch.make_dir("c/data/theirs/sub");
        scratch.write("c/data/theirs/big.bin", big);
        scratch.write("c/data/theirs/sub/big.bin", big);
        const std::string spare = theirs + "/spare";
        ASSERT_EQ(::symlink(c.link_to.c_str(), spare.c_str()), 0);
        // The folder must be nobody's for nobody to rename in it. lchown is used for the link,
        // because chown would follow it and give away the file outside.
        for (const std::string& own : {theirs, theirs + "/sub", theirs + "/big.bin", theirs + "/sub/big.bin"})
            ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::lchown(spare.c_str(), 65534, 65534), 0);
        const pid_t swapper = ::fork();
        ASSERT_GE(swapper, 0);
        if (swapper == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Groups first, the user last: once the user is no longer root, the process may not
            // change its groups any more. If a step fails the child leaves at once, so that it
            // never swaps with root's rights.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(1);
            for (;;) ::renameat2(AT_FDCWD, c.swapped.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
        }
        const auto until = std::chrono::steady_clock::now() + 2s;
        // The second counter guards against a test that passes for the wrong reason: if each run
        // lost the big files to the swapping, no infection would be found either, and nothing
        // would have been shown.
        int runs = 0, saw_the_file = 0;
        while (std::chrono::steady_clock::now() < until) {
            const run_result r = scan({"C:\\DATA"});
            ++runs;
            EXPECT_NE(r.status, exited(3)) << r.out;
            EXPECT_EQ(r.out.find("Infection"), std::string::npos) << r.out;
            if (r.out.find("Scanned 2 files") != std::string::npos) ++saw_the_file;
        }
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        EXPECT_GT(runs, 1);
        EXPECT_GT(saw_the_file, 0) << "no run met the big files whole";
    }
}

// The run without a target lists here.txt under C:\work, so that folder is the command's current
// directory. The second file lies on another drive: it must be missing from the first run and be
// found by the second, where the bare drive letter stands for its root.
TEST_F(FrontEnd, NoTargetScansTheCurrentDirectoryAndADriveLetterTheWholeDrive) {
    scratch.write("c/work/here.txt", infected_text());
    scratch.write("d/keep/there.txt", infected_text());
    const run_result here = scan({});
    EXPECT_EQ(here.status, exited(3)) << here.out;
    EXPECT_NE(here.out.find("C:\\work\\here.txt  Infection:"), std::string::npos) << here.out;
    EXPECT_EQ(here.out.find("there.txt"), std::string::npos) << here.out;
    const run_result drive = scan({"D:"});
    EXPECT_EQ(drive.status, exited(3)) << drive.out;
    EXPECT_NE(drive.out.find("D:\\keep\\there.txt  Infection:"), std::string::npos) << drive.out;
}

// A user's scan covers what that user can read: a file or folder the user's
// permissions keep closed is listed and counted, and is no error by itself.
TEST_F(FrontEnd, WhatTheUserMayNotReadIsListedAndCountedButIsNoError) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
    // In each row two things are closed to nobody, a file and a folder, which is where the 2 in
    // the summaries comes from. The closed folder counts once, and what it holds stays unknown.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below c/data, readable by all
        std::vector<std::string> words;
        int errorlevel;
        std::vector<std::string> lines;
    } cases[] = {
        {"a file and a folder of root's alone",
         {{"a.txt", "clean\n"}},
         {"C:\\DATA"},
         0,
         {"C:\\data\\private  Not scanned: access denied", "C:\\data\\secret.txt  Not scanned: access denied",
          "Scanned 1 file: 0 infected, 0 suspicious, 0 errors; 2 not readable by this user, 0 not scanned whole."}},
        {"named on its own",
         {},
         {"C:\\DATA\\SECRET.TXT", "C:\\DATA\\PRIVATE"},
         0,
         {"Scanned 0 files: 0 infected, 0 suspicious, 0 errors; 2 not readable by this user, 0 not scanned whole."}},
        {"another error stays one",
         {{"a.txt", "clean\n"}},
         {"C:\\NOWHERE", "C:\\DATA"},
         1,
         {"C:\\NOWHERE  Not scanned: there is no such file or folder",
          "Scanned 1 file: 0 infected, 0 suspicious, 1 error; 2 not readable by this user, 0 not scanned whole."}},
        {"a virus beside it still wins",
         {{"bad.txt", infected_text()}},
         {"C:\\DATA"},
         3,
         {"Scanned 1 file: 1 infected, 0 suspicious, 0 errors; 2 not readable by this user, 0 not scanned whole."}},
        {"suspicious beside it",
         {{"odd.txt", "y " + suspicious_marker + " y\n"}},
         {"C:\\DATA"},
         8,
         {"Scanned 1 file: 0 infected, 1 suspicious, 0 errors; 2 not readable by this user, 0 not scanned whole."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(scratch / "c/data");
        scratch.make_dir("c/data");
        // Root writes the file inside the folder and closes the folder afterwards. That file is
        // infected: were the walk to get in, the rows that expect 0, 1 or 8 would end in 3.
        scratch.write("c/data/secret.txt", "clean\n", 0600);
        scratch.write("c/data/private/inside.txt", infected_text());
        set_mode(scratch / "c/data/private", 0700);
        for (const auto& [name, data] : c.files) scratch.write("c/data/" + name, data);
        command cmd = front_end(c.words);
        run_as_nobody(cmd, scratch);
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(c.errorlevel)) << r.out << r.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
        // The folder is named in the output, but nothing below it may be, since its content was
        // never read.
        EXPECT_EQ(r.out.find("inside.txt"), std::string::npos) << r.out;
    }
}

// A failed self-test says its cause, and where the database is missing or
// empty, its folder (ClamAV's own with what fills it).
TEST_F(FrontEnd, BrokenEngineOrDatabaseIsASelfTestFailureNeverACleanScan) {
    // An infected file lies in the target, so a run that scanned in spite of the fault would end
    // in 3, and one that passed over the fault in silence in 0. Neither can be taken for the 2
    // that is expected.
    scratch.write("c/data/bad.txt", infected_text());
    scratch.make_dir("empty-db");
    scratch.write("damaged-db/suite.ndb", "this is no signature line\n");
    const std::string clamav_folder = "/var/lib/clamav";
    // The row without an engine has to stay the last, because it deletes the program from the
    // scratch for good. An empty cause stands for a message that is ClamAV's own and is not
    // compared word for word.
    const struct {
        const char* name;
        const char* variable;
        std::string value;
        std::string cause;  // after "F-PROT: self-test failed: "; empty: any
    } cases[] = {
        {"missing database", "FPROT_DATABASE", scratch / "no-such-db",
         scratch / "no-such-db" + ": No such file or directory"},
        {"empty database", "FPROT_DATABASE", scratch / "empty-db", "no database files in " + scratch / "empty-db"},
        {"ClamAV's own folder without a database", "FPROT_CLAMD_CONF", scratch / "no-such.conf",
         "no database files in " + clamav_folder + "; freshclam fills that folder"},
        {"damaged database", "FPROT_DATABASE", scratch / "damaged-db", ""},
        {"engine missing", nullptr, "", "there is no fprot-engine beside the front end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command cmd = front_end({"C:\\DATA"});
        // This row names a configuration file that does not exist and takes away the test's
        // database folder, which leaves ClamAV's own folder. On a host where that folder holds a
        // database the engine would load it and no fault would arise, so the row is passed over
        // there.
        if (c.variable != nullptr && std::string(c.variable) == "FPROT_CLAMD_CONF") {
            // Only where this host has no database of ClamAV's.
            if (!std::filesystem::is_empty(clamav_folder)) continue;
            cmd.env.unset("FPROT_DATABASE");
        }
        if (c.variable != nullptr)
            cmd.env.set(c.variable, c.value);
        else
            ASSERT_EQ(::unlink((scratch / "c/fprot/fprot-engine").c_str()), 0);
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(2)) << r.out << r.err;
        EXPECT_NE(r.out.find("\nF-PROT: self-test failed: " + c.cause), std::string::npos) << r.out;
        // Where the cause is known the line has to end right after it. The check above accepts any
        // text behind the prefix.
        if (!c.cause.empty()) {
            EXPECT_NE(r.out.find("\nF-PROT: self-test failed: " + c.cause + "\n"), std::string::npos) << r.out;
        }
        EXPECT_EQ(r.out.find("Not scanned"), std::string::npos) << "a database fault is no path fault\n" << r.out;
    }
}

// ---- Names, the report file and the system log ----------------------------------------

// A file's name as it stands on the host, as the screen shows it and as the
// report file keeps it.
struct name_case {
    // Only the label for the test's trace; the other three fields are one name in its three forms.
    const char* what;
    std::string host_name;
    std::string shown;
    std::string in_report;
};

const std::vector<name_case>& hostile_names() {
    static const std::vector<name_case> cases = {
        {"escape sequence", "e\x1B[2Jx.txt", "e?[2Jx.txt", "e%1B[2Jx.txt"},
        {"carriage return", "over\rwrite.txt", "over?write.txt", "over%0Dwrite.txt"},
        {"C1 control",
         "c1\xC2\x9B"
         "2J.txt",
         "c1?2J.txt", "c1%C2%9B2J.txt"},
        {"right-to-left override", "bidi\xE2\x80\xAEtxt.exe", "bidi?txt.exe", "bidi%E2%80%AEtxt.exe"},
        {"isolate", "iso\xE2\x81\xA6x.txt", "iso?x.txt", "iso%E2%81%A6x.txt"},
        {"bytes that are no UTF-8", "bad\xFF\xFEutf.txt", "bad??utf.txt", "bad%FF%FEutf.txt"},
        {"percent and backslash", "100%\\a.txt", "100%\\a.txt", "100%25%5Ca.txt"},
    };
    return cases;
}

// Every byte of the standard output a terminal shows as it is: no control
// but the line end, no C1 control, no bidirectional control, only UTF-8.
void expect_only_printable(const std::string& out) {
    // The whole output is checked, not just the lines with names, so that a control that got in
    // anywhere shows up.
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Made unsigned first: where char is signed, bytes from 0x80 up would be negative, fall
        // below 0x20 and be reported as controls, though they belong to proper UTF-8.
        const auto c = static_cast<unsigned char>(out[i]);
        EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7F) << "byte " << int(c) << " at " << i;
    }
    // Controls made of several bytes cannot be seen byte by byte, so the sequences used in the
    // hostile names are looked for whole. FF stands alone, since it occurs nowhere in UTF-8.
    for (const std::string control : {"\xC2\x9B", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xFF"})
        EXPECT_EQ(out.find(control), std::string::npos) << out;
}

// Splits at line ends and leaves them out. Empty lines are kept, but text behind the last line end
// is dropped: "a\nb" gives just "a". Two outputs of equal length in lines may therefore still
// differ in an unfinished end.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A signature database as ClamAV ships its own, with a header that carries a
// version and a build time: made by sigtool at the test's clock (unsigned, a
// .cud, which the engine loads without ClamAV's own signature).
std::string build_headed_database(const scratch_dir& scratch, const std::string& folder, const std::string& marker) {
    // sigtool builds from the files in its working folder, so that folder is apart from the
    // database's: only the finished file is moved over, and the engine loads the signature once
    // and not also from its source.
    const std::string work = scratch.make_dir(folder + "-build");
    scratch.write(folder + "-build/COPYING", "the test's own\n");
    scratch.write(folder + "-build/daily.ndb", "Cadensav.Test.Headed:0:*:" + hex_of(marker) + "\n");
    command sigtool;
    sigtool.program = "/usr/bin/sigtool";
    sigtool.args = {"--build=daily.cvd", "--unsigned", "--cvd-version=27500", "--datadir=" + work + "/none"};
    sigtool.cwd = work;
    const run_result built = run_piped(sigtool, {.input = "the suite\n"});
    // Judged by the file that came out, with sigtool's own words in the message. The check is not
    // a fatal one, because a function that returns a value cannot use those.
    EXPECT_TRUE(exists(work + "/daily.cvd")) << built.out << built.err;
    const std::string database = scratch.make_dir(folder);
    std::filesystem::rename(work + "/daily.cvd", database + "/daily.cud");
    return database;
}

// The first line names the database the engine checks with: its folder or
// file, its signatures and, where its header carries them, its version and
// build date. The lines about trust come after it.
TEST_F(FrontEnd, TheFirstLineNamesTheDatabaseItsSignaturesAndWhereItHasThemItsVersionAndDate) {
    // This marker is in the headed database alone. The file that holds it is clean to the suite's
    // own signatures, so the errorlevel 3 of the last row shows that the engine really checked
    // with the database its first line names.
    const std::string marker = "a marker only the headed database knows";
    scratch.write("c/data/marked.txt", "x " + marker + " x\n");
    const std::string db = scratch / "db";
    const std::string headed = build_headed_database(scratch, "headed", marker);
    const struct {
        const char* name;
        std::string database;
        std::string line;
        int errorlevel;
    } cases[] = {
        {"a folder of one's own", db, "database " + db + ": 3 signatures.", 0},
        {"a file of one's own", db + "/suite.hdb", "database " + db + "/suite.hdb: 1 signature.", 0},
        {"a database with a header", headed, "database " + headed + ": 1 signature, version 27500 of 2026-06-01.", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command cmd = front_end({"C:\\DATA"});
        cmd.env.set("FPROT_DATABASE", c.database);
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(c.errorlevel)) << r.out << r.err;
        // Only the text up to the first line end is compared, and all of it, so an added remark
        // about the daemon or the memory would be seen. A database without a header ends after its
        // number of signatures.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "F-PROT: scanning with ClamAV's engine, " + c.line) << r.out;
    }
    // A memory not to trust is said on the line after it.
    scratch.make_dir("cache/cadensav", 0700);
    // The folder and the file get the modes the front end asks for, so that the length is the one
    // thing wrong with them. With looser modes another reason would be given.
    scratch.write("cache/cadensav/clean-files", "short", 0600);
    command remembering = front_end({"C:\\DATA"});
    // The memory is put to use by this setting. The order of the two lines is checked as well:
    // first the engine, then what is said about the memory.
    remembering.env.set("FPROT_RECHECK_DAYS", "7");
    const std::vector<std::string> lines = lines_of(run_piped(remembering, {.timeout = 60s}).out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "F-PROT: scanning with ClamAV's engine, database " + db + ": 3 signatures.");
    EXPECT_EQ(lines[1], "F-PROT: the memory of clean files is not trusted: it is cut short; every file is scanned.");
}

TEST_F(FrontEnd, NamesShowEveryControlAsAMarkAndTheReportKeepsThemExactAndEscaped) {
    for (const name_case& c : hostile_names()) scratch.write("c/data/" + c.host_name, infected_text());
    scratch.write("c/data/line\nbreak.txt", infected_text());
    // An earlier, longer report: made anew, nothing of it stays.
    scratch.write("c/work/SCAN.RPT", std::string(4096, 'o') + "\nold report\n", 0644);
    // The report is named in capitals as the file is on the disk, and it goes outside the scanned
    // folder, so that it is not itself among the files counted.
    const run_result r = scan({"C:\\DATA", "/REPORT=C:\\WORK\\SCAN.RPT"});
    EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
    expect_only_printable(r.out);
    const std::string report = read_file(scratch / "c/work/SCAN.RPT");
    for (const name_case& c : hostile_names()) {
        SCOPED_TRACE(c.what);
        const std::string tail = "  Infection: Cadensav.Test.Virus.UNOFFICIAL\n";
        // The line end in front ties the path to the start of a line and the one in the tail to
        // its end, so nothing may stand beside the finding in either place.
        EXPECT_NE(r.out.find("\nC:\\data\\" + c.shown + tail), std::string::npos) << r.out;
        EXPECT_NE(report.find("\nC:\\data\\" + c.in_report + tail), std::string::npos) << report;
    }
    EXPECT_NE(r.out.find("\nC:\\data\\line?break.txt  Infection:"), std::string::npos) << r.out;
    EXPECT_NE(report.find("\nC:\\data\\line%0Abreak.txt  Infection:"), std::string::npos) << report;
    // The whole report: every line of the standard output, in order, and nothing else.
    const std::vector<std::string> shown = lines_of(r.out), kept = lines_of(report);
    // The same number of lines in both shows that a name with a line break takes one line on the
    // screen and in the report alike. The lines cannot be compared one to one, since the names are
    // written differently in the two.
    ASSERT_EQ(kept.size(), shown.size()) << report;
    EXPECT_EQ(kept.front(), "F-PROT: scanning with ClamAV's engine, database " + scratch / "db" + ": 3 signatures.");
    EXPECT_EQ(kept.back(), shown.back());
    EXPECT_EQ(report.find("old report"), std::string::npos) << report;
    // The old report was over 4,096 letters long, more than the new one needs for its first lines.
    // If the file were overwritten without being cut, a run of those letters would still be at its
    // end.
    EXPECT_EQ(report.find("ooo"), std::string::npos) << report;
    EXPECT_EQ(mode_of(scratch / "c/work/SCAN.RPT"), 0644u) << "an existing report keeps its mode";
    // A new one is the user's alone.
    const run_result fresh = scan({"C:\\DATA", "/report=c:\\work\\new.rpt"});
    // The switch and the path are in small letters here, and the file is made under the name as it
    // was typed.
    EXPECT_EQ(fresh.status, exited(3)) << fresh.out;
    // The same findings give the same number of bytes, in whatever order the engine reports them,
    // so the size is compared and not the text.
    EXPECT_EQ(read_file(scratch / "c/work/new.rpt").size(), report.size())
        << read_file(scratch / "c/work/new.rpt") << "----\n"
        << report;
    EXPECT_EQ(mode_of(scratch / "c/work/new.rpt"), 0600u);
}

TEST_F(FrontEnd, AReportThatCannotBeWrittenIsSaidFirstAndChangesNoErrorlevel) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
    // getpwnam returns a pointer to storage of its own, which a later call would overwrite.
    // Nothing below looks up another user, so it holds for the whole test.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    scratch.write("c/data/a.txt", "clean\n");
    scratch.write("outside/victim", "root's own\n", 0644);
    scratch.write("c/keep/precious", "precious\n", 0644);
    scratch.make_dir("c/shared");
    // Writable by all with the sticky bit set, as a shared temporary folder is: another user may
    // put names in it but not take away those of others. The rules for links and foreign files in
    // such a folder are what most rows here are about.
    set_mode(scratch / "c/shared", 01777);
    ASSERT_EQ(::symlink((scratch / "outside").c_str(), (scratch / "c/out").c_str()), 0);
    // Another user's doing in the folder all may write: a link out of the
    // drive, one that leads nowhere yet, a file of theirs, a hard link to root's file.
    ASSERT_EQ(::symlink((scratch / "outside/victim").c_str(), (scratch / "c/shared/LINK.RPT").c_str()), 0);
    ASSERT_EQ(::symlink((scratch / "outside/made").c_str(), (scratch / "c/shared/DANGLE.RPT").c_str()), 0);
    for (const char* link : {"c/shared/LINK.RPT", "c/shared/DANGLE.RPT"})
        ASSERT_EQ(::lchown((scratch / link).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The mode would let anyone write, so it is the owner and not the permission that makes the
    // front end refuse it.
    scratch.write("c/shared/THEIRS.RPT", "theirs\n", 0666);
    ASSERT_EQ(::chown((scratch / "c/shared/THEIRS.RPT").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // This name belongs to root's own file, so its owner would pass. What gives it away is the
    // second link: writing a report here would overwrite the file in the other folder.
    ASSERT_EQ(::link((scratch / "c/keep/precious").c_str(), (scratch / "c/shared/HARD.RPT").c_str()), 0);
    // A pipe without a reader holds up a plain open for writing, so a front end that opened it
    // that way would hang until the time limit.
    ASSERT_EQ(::mkfifo((scratch / "c/work/PIPE.RPT").c_str(), 0666), 0);

    // One message for several refusals: a missing folder, a path out of the drive, a foreign name
    // in a shared folder and an unknown drive letter. The rows share this text, so a change of
    // wording is made here once.
    const std::string no_place =
        "there is no such folder, the path leads out of its drive, or the name is another user's in a folder others "
        "may write.";
    const struct {
        const char* name;
        std::string word;
        bool as_nobody;
        std::string refusal;  // after "F-PROT: no report is written to WORD: "; empty: none
    } cases[] = {
        {"a folder the user may not write", "C:\\WORK\\SCAN.RPT", true, "Permission denied."},
        {"no such folder", "C:\\NOPE\\SCAN.RPT", false, no_place},
        {"a folder out of the drive", "C:\\OUT\\SCAN.RPT", false, no_place},
        {"a link out of the drive", "C:\\SHARED\\LINK.RPT", false, no_place},
        {"a dangling link out of the drive", "C:\\SHARED\\DANGLE.RPT", false, no_place},
        {"another user's file in a shared folder", "C:\\SHARED\\THEIRS.RPT", false, no_place},
        {"a hard link in a shared folder", "C:\\SHARED\\HARD.RPT", false,
         "it is another user's file, or has other links, in a folder others may write."},
        {"a pipe", "C:\\WORK\\PIPE.RPT", false, "it is no file."},
        {"a folder", "C:\\WORK", false, "it is no file."},
        {"no drive", "Q:\\SCAN.RPT", false, no_place},
        {"the null device", "N:\\NULL", false, ""},
        {"a file of the user's own in the shared folder", "C:\\SHARED\\MINE.RPT", false, ""},
    };
    const std::string engine_line =
        "F-PROT: scanning with ClamAV's engine, database " + scratch / "db" + ": 3 signatures.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command cmd = front_end({"C:\\DATA", "/REPORT=" + c.word});
        run_as_nobody(cmd, scratch, c.as_nobody);
        // N: stands for the host's device folder, which makes N:\NULL the null device: the one row
        // where the report goes to something other than a plain file and is still accepted.
        cmd.env.drives({{'C', scratch / "c"}, {'N', "/dev"}});
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(0)) << r.out << r.err;
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_GE(lines.size(), 2u) << r.out;
        // A refusal comes before the line about the engine, so the reader learns of it before the
        // scan begins. Without one the engine's line is the first. The errorlevel is 0 either way,
        // since the scan itself went well.
        if (c.refusal.empty()) {
            EXPECT_EQ(lines.front(), engine_line) << r.out;
        } else {
            EXPECT_EQ(lines.front(), "F-PROT: no report is written to " + c.word + ": " + c.refusal) << r.out;
            EXPECT_EQ(lines[1], engine_line) << r.out;
        }
    }
    // Looked at after all the rows, so a write through any of the links would show here, whichever
    // row made it. The file behind the dangling link must not have come into being.
    EXPECT_EQ(read_file(scratch / "outside/victim"), "root's own\n");
    EXPECT_FALSE(exists(scratch / "outside/made"));
    EXPECT_FALSE(exists(scratch / "outside/SCAN.RPT"));
    EXPECT_EQ(read_file(scratch / "c/shared/THEIRS.RPT"), "theirs\n");
    EXPECT_EQ(read_file(scratch / "c/keep/precious"), "precious\n");
    EXPECT_FALSE(exists(scratch / "c/work/SCAN.RPT"));
    EXPECT_NE(read_file(scratch / "c/shared/MINE.RPT").find("Scanned 1 file"), std::string::npos);
}

TEST_F(FrontEnd, FindingsWhatWasNotReadASelfTestFailureAndTheSummaryGoToTheSystemLog) {
    if (!running_as_root()) GTEST_SKIP() << "a /dev of the program's own needs root";
    // The severities of the system log by their standard numbers, where a smaller one is more
    // urgent: infections are alerts, suspicious and unread files warnings, a failed self-test an
    // error and the summary information.
    constexpr int alert = 1, err = 3, warning = 4, info = 6;
    system_log_sink sink(scratch / "dev");
    scratch.write("c/data/bad.txt", infected_text());
    scratch.write("c/data/odd.txt", "y " + suspicious_marker + " y\n");
    scratch.write("c/data/clean.txt", "clean\n");
    // Root's alone, and the runs below are nobody's, so it gives the warning about denied access.
    // It is not among the 4 files in the summary; those are the two infected, the suspicious and
    // the clean one.
    scratch.write("c/data/secret.txt", "clean\n", 0600);
    scratch.write("c/data/e\x1B[2Jx.txt", infected_text());
    const struct {
        const char* name;
        std::string database;
        std::vector<std::pair<int, std::string>> entries;  // in the order sent
    } cases[] = {
        {"a scan with findings",
         scratch / "db",
         {{alert, "C:\\data\\bad.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL"},
          {alert, "C:\\data\\e?[2Jx.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL"},
          {warning, "C:\\data\\odd.txt  Suspicious: Heuristics.Cadensav.Test.Suspicious.UNOFFICIAL"},
          {warning, "C:\\data\\secret.txt  Not scanned: access denied"},
          {info,
           "Scanned 4 files: 2 infected, 1 suspicious, 0 errors; 1 not readable by this user, 0 not scanned whole."}}},
        {"a missing database",
         scratch / "no-such-db",
         {{err, "F-PROT: self-test failed: "},
          {info,
           "Scanned 0 files: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole."}}},
    };
    // The sink keeps what it received over all rows, so this index marks where the current row's
    // entries begin. It moves on as they are read.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command cmd = front_end({"C:\\DATA"});
        run_as_nobody(cmd, scratch);
        cmd.private_mounts = sink.mounts();
        cmd.env.set("FPROT_DATABASE", c.database);
        const run_result r = run_piped(cmd, {.timeout = 60s});
        const std::vector<std::string>& all = sink.wait_for(seen + c.entries.size(), 5s);
        // The exact number is asked for, so an entry too many fails as well: the clean file, for
        // one, must not be logged.
        ASSERT_EQ(all.size(), seen + c.entries.size()) << r.out;
        std::vector<log_datagram> got;
        // An entry that cannot be parsed becomes an empty one. It matches no expected text, so the
        // test fails with a message and does not read a missing value.
        for (; seen < all.size(); ++seen) got.push_back(parse_log_datagram(all[seen]).value_or(log_datagram{}));
        // The order of the findings is the engine's: matched by text.
        for (const auto& [severity, text] : c.entries) {
            // Compared over the length of the expected text only, which lets the self-test entry
            // stand without its cause. Facility 1 below is that of ordinary user programs.
            const auto entry = std::find_if(got.begin(), got.end(), [&](const log_datagram& d) {
                return d.text.compare(0, text.size(), text) == 0;
            });
            ASSERT_NE(entry, got.end()) << text << "\n" << r.out;
            EXPECT_EQ(entry->ident, "F-PROT");
            EXPECT_EQ(entry->facility, 1);
            EXPECT_EQ(entry->severity, severity) << text;
        }
        EXPECT_EQ(got.back().severity, info) << "the summary comes last";
    }
}

// ---- The progress line ------------------------------------------------------------------

// A tree of many clean files and two infected ones: a scan that draws its
// progress line more than once.
void write_many_files(const scratch_dir& scratch, const std::string& infected) {
    // Together with the two infected files this makes the 3,002 of the progress line and the
    // summary. A number over 999 also shows that thousands are set apart by a comma.
    for (int i = 0; i < 3000; ++i) scratch.write("c/data/many/f" + std::to_string(i) + ".txt", "clean\n");
    scratch.write("c/data/bad1.txt", infected);
    scratch.write("c/data/bad2.txt", infected);
}

TEST_F(FrontEnd, OnATerminalTheProgressLineIsDrawnTakenAwayBeforeEachFindingAndGoneBeforeTheSummary) {
    write_many_files(scratch, infected_text());
    terminal t(front_end({"C:\\DATA", "/REPORT=C:\\WORK\\SCAN.RPT"}));
    EXPECT_EQ(t.wait_for_exit(60s), exited(3)) << t.screen_text();
    // Taken from the raw bytes and not from the screen, as the line is long gone by the end. Each
    // drawing begins with a return to the first column and ESC [ K, which clears the row; the
    // first one stands at 0%.
    EXPECT_NE(t.received().find("\r\x1b[KScanning: 0 of 3,002 files (0%)"), std::string::npos)
        << t.received().substr(0, 400);
    std::vector<int> finding_rows;
    int summary_row = -1;
    for (int row = 1; row <= 25; ++row) {
        const std::string text = t.row_text(row);
        EXPECT_EQ(text.find("Scanning:"), std::string::npos) << "left on row " << row << "\n" << t.screen_text();
        if (text.find("Infection:") != std::string::npos) {
            finding_rows.push_back(row);
            const std::string tail = ".txt  Infection: Cadensav.Test.Virus.UNOFFICIAL";
            // The whole row has to equal the finding. A progress line that was overwritten but not
            // cleared would leave its longer end behind the text, and a search for the finding
            // alone would not notice.
            EXPECT_TRUE(text == "C:\\data\\bad1" + tail || text == "C:\\data\\bad2" + tail)
                << "the row holds more than the finding\n"
                << t.screen_text();
        }
        if (text.rfind("Scanned 3,002 files:", 0) == 0) summary_row = row;
    }
    ASSERT_EQ(finding_rows.size(), 2u) << t.screen_text();
    // No blank row may come between the last finding and the summary: the progress line below the
    // finding was cleared and its row used again.
    EXPECT_EQ(summary_row, finding_rows.back() + 1) << t.screen_text();
    const std::string report = read_file(scratch / "c/work/SCAN.RPT");
    EXPECT_EQ(report.find("Scanning:"), std::string::npos) << report;
    EXPECT_EQ(report.find('\r'), std::string::npos) << report;
}

// The summary is wider than the screen: on a terminal it breaks at a blank
// into lines that fit 80 columns; the report and a redirected output keep it
// whole on one line.
TEST_F(FrontEnd, OnATerminalTheSummaryBreaksAtABlankIntoLinesThatFitAndTheReportKeepsItWhole) {
    // Ten files and not nine, so that the number takes two digits and the break falls where the
    // two rows below expect it.
    for (int i = 0; i < 10; ++i) scratch.write("c/data/f" + std::to_string(i) + ".txt", "clean\n");
    const std::string whole =
        "Scanned 10 files: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole.";
    terminal t(front_end({"C:\\DATA", "/REPORT=C:\\WORK\\SCAN.RPT"}));
    EXPECT_EQ(t.wait_for_exit(60s), exited(0)) << t.screen_text();
    int first = 0;
    // The loop ends at the first row that begins so. Rows are counted from 1, which leaves 0 free
    // to mean that none was found.
    for (int row = 1; row <= 25 && first == 0; ++row)
        if (t.row_text(row).rfind("Scanned 10 files:", 0) == 0) first = row;
    ASSERT_NE(first, 0) << t.screen_text();
    // This part is 76 columns wide. The next word with its blank would make it 82, over the 80 of
    // the screen, so the break comes before "user" and the blank there is dropped.
    EXPECT_EQ(t.row_text(first), "Scanned 10 files: 0 infected, 0 suspicious, 0 errors; 0 not readable by this")
        << t.screen_text();
    EXPECT_EQ(t.row_text(first + 1), "user, 0 not scanned whole.") << t.screen_text();
    const std::vector<std::string> kept = lines_of(read_file(scratch / "c/work/SCAN.RPT"));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), whole);
    const run_result piped = scan({"C:\\DATA"});
    EXPECT_NE(piped.out.find("\n" + whole + "\n"), std::string::npos) << piped.out;
}

TEST_F(FrontEnd, WithTheOutputRedirectedNoProgressByteIsWritten) {
    write_many_files(scratch, infected_text());
    const std::string to_file = scratch / "c/work/out.txt";
    const struct {
        const char* name;
        bool to_a_file;
    } cases[] = {{"a pipe", false}, {"a file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command cmd = front_end({"C:\\DATA"});
        if (c.to_a_file) {
            // The shell sends its output to the file and then becomes the front end, which so
            // starts with a file as its standard output. The front end's path is $0 of the script
            // and its words follow.
            cmd.args.insert(cmd.args.begin(), {"-c", "exec \"$0\" \"$@\" >" + to_file, cmd.program});
            cmd.program = "/bin/sh";
        }
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
        // With the redirection the pipe stays empty, so the text is read back from the file. The
        // end of the scan is looked for first: an empty output would also hold no progress line.
        const std::string out = c.to_a_file ? read_file(to_file) : r.out;
        EXPECT_NE(out.find("Scanned 3,002 files:"), std::string::npos) << out.substr(0, 400);
        EXPECT_EQ(out.find("Scanning:"), std::string::npos) << out.substr(0, 400);
        expect_only_printable(out);
    }
}

// ---- /HARD and the drive boundary -----------------------------------------------------

TEST_F(FrontEnd, HardScansEveryDriveOnceAndNoLinkLeadsOut) {
    scratch.write("c/top.txt", "clean\n");
    scratch.write("c/data/bad.txt", infected_text());
    scratch.write("outside/elsewhere.txt", infected_text());
    scratch.make_dir("e");
    ASSERT_EQ(::symlink((scratch / "outside").c_str(), (scratch / "e/link").c_str()), 0);
    // The folder data is reached twice, from C: and as the root of D:. Its infected file must be
    // listed once and under D:, the drive whose root is nearest, while top.txt, outside data,
    // keeps its name on C:.
    command cmd = front_end({"/HARD", "/LIST"});
    // D: lies inside C:, and E: holds only a link out of the drives.
    cmd.env.drives({{'C', scratch / "c"}, {'D', scratch / "c/data"}, {'E', scratch / "e"}});
    const run_result r = run_piped(cmd, {.timeout = 60s});
    EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
    const std::size_t first = r.out.find("bad.txt  Infection:");
    ASSERT_NE(first, std::string::npos) << r.out;
    // The search goes on one character behind the first hit, so a second listing under either
    // drive's name would be found.
    EXPECT_EQ(r.out.find("bad.txt  Infection:", first + 1), std::string::npos) << "scanned once\n" << r.out;
    EXPECT_NE(r.out.find("D:\\bad.txt  Infection:"), std::string::npos) << "named by its nearest drive\n" << r.out;
    EXPECT_NE(r.out.find("C:\\top.txt  OK"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("elsewhere"), std::string::npos) << "the link out was followed\n" << r.out;
}

// ---- Ended from outside ----------------------------------------------------------------

TEST_F(FrontEnd, TerminationRequestEndsTheScanWith5AndLeavesNoEngineRunning) {
    // Every signal that asks for the end is one request, as for the scheduler.
    for (const int signal : {SIGTERM, SIGHUP, SIGUSR1, SIGPWR, SIGRTMIN, SIGKILL}) {
        SCOPED_TRACE(signal);
        command cmd = front_end({"D:\\"});
        // Thousands of files: a scan that takes seconds.
        cmd.env.drives({{'C', scratch / "c"}, {'D', "/usr/include"}});
        terminal t(cmd);
        ASSERT_TRUE(t.wait_for_text("scanning with ClamAV's engine, database"));
        // The engine runs: a second process in the front end's session.
        ASSERT_TRUE(eventually([&] { return detail::session_members(t.pid()).size() >= 2; }, 10s)) << t.screen_text();
        // The time is taken before the signal is sent, so the 4 seconds below cover the whole way:
        // the front end's handling, the engine's end and the exit.
        const auto asked = std::chrono::steady_clock::now();
        t.kill(signal);
        // SIGKILL cannot be caught, so there is no errorlevel of the front end's and no closing
        // message to wait for. What both branches share is the check that follows them: no process
        // of the session is left.
        if (signal == SIGKILL) {
            // Nothing to pass on: the kernel ends the engine with it.
            EXPECT_EQ(t.wait_for_exit(10s), killed_by(SIGKILL));
        } else {
            EXPECT_EQ(t.wait_for_exit(10s), exited(5));
            // Passed on at once, not left to the grace time's SIGKILL.
            EXPECT_LT(std::chrono::steady_clock::now() - asked, 4s);
            EXPECT_TRUE(t.wait_for_text("F-PROT: the scan was ended before it was done."));
        }
        // At once: the engine's own scan would end within seconds anyway.
        EXPECT_TRUE(eventually([&] { return detail::session_members(t.pid()).empty(); }, 1s))
            << "an engine outlived it";
    }
}

// ---- The engine process as root -------------------------------------------------------

// The front end's engine process among its session's, or -1.
pid_t engine_of(pid_t front_end) {
    // The engine is known by the first word of its command line, which the kernel ends with a zero
    // byte. A process that has ended since the list was made has no such file: the read fails and
    // the search goes on. The front end itself has another first word.
    for (pid_t p : detail::session_members(front_end)) {
        std::ifstream cmdline("/proc/" + std::to_string(p) + "/cmdline");
        std::string first;
        if (std::getline(cmdline, first, '\0') && first == "fprot-engine") return p;
    }
    return -1;
}

// The fields of /proc/PID/status, each value with its inner tabs as the kernel writes them.
std::map<std::string, std::string> status_of(pid_t pid) {
    // A line such as "Uid:", a tab and four numbers becomes the key Uid with the numbers and the
    // tabs between them. Blanks at both ends are cut, so "Groups" with one group gives "4" and
    // without any an empty string. For a process already gone the map is empty, and looking up a
    // field in it gives an empty string too.
    std::map<std::string, std::string> fields;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t first = line.find_first_not_of("\t ", colon + 1), last = line.find_last_not_of("\t ");
        fields[line.substr(0, colon)] = first == std::string::npos ? "" : line.substr(first, last + 1 - first);
    }
    return fields;
}

// The first of the three names the host knows, in the order the engine's user is expected to be
// chosen. The pointer is to getpwnam's own storage, so another lookup would overwrite it.
const passwd* expected_engine_user() {
    for (const char* name : {"_fprot-engine", "clamav", "nobody"})
        if (const passwd* user = ::getpwnam(name)) return user;
    return nullptr;
}

TEST_F(FrontEnd, RootsEngineScansAsTheEngineUserWithoutGroupsOrPrivilegesAndReadsOnlyWhatItIsHanded) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to see root given up";
    const passwd* user = expected_engine_user();
    ASSERT_NE(user, nullptr);
    // Only root may read it: the engine scans it through the descriptor it is
    // handed. Large files (holes, made at once) keep the engine scanning,
    // one after another on the other of two threads: each half the file size
    // each thread's share of the cache folder's free space allows (an eighth
    // of a quarter of it), so that others' use of the disk meanwhile leaves
    // it within, and 1 GiB at most, below the default file size limit of
    // 2 GiB whatever room the disk has. The marked file is the largest, so that
    // the walk hands it over first, and its marker is found at its start.
    scratch.write("c/data/secret.txt", infected_text(), 0600);
    {
        struct statvfs cache {};
        ASSERT_EQ(::statvfs((scratch / "cache").c_str(), &cache), 0);
        // A thirty-second of the free space, and 1 GiB at most: with 16 GiB free it is 512 MiB,
        // from 32 GiB on the full 1 GiB. Both factors are widened before they are multiplied, so
        // that the product cannot overflow a narrower type.
        const long long size =
            std::min(1LL << 30, static_cast<long long>(cache.f_bavail) * static_cast<long long>(cache.f_frsize) / 32);
        // Lengthens the file with a hole that takes no room on the disk but has to be read like
        // any content. The 4,096 bytes more make this file larger than each of the others, which
        // the order of the hand-over rests on.
        ASSERT_EQ(::truncate((scratch / "c/data/secret.txt").c_str(), size + 4096), 0);
        for (int i = 0; i < 16; ++i) {
            const int big = ::open((scratch / ("c/data/z-big" + std::to_string(i) + ".bin")).c_str(),
                                   O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(big, 0);
            ASSERT_EQ(::ftruncate(big, size), 0);
            ::close(big);
        }
    }
    // Root's own supplementary group, which the engine must not keep.
    std::vector<gid_t> own_groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    ASSERT_GE(::getgroups(static_cast<int>(own_groups.size()), own_groups.data()), 0);
    const gid_t root_group[] = {4};  // adm
    // The groups of a process pass to its children, so the test takes on this one just before it
    // starts the front end and puts its own back right after. Any step between the two would run
    // with the wrong groups.
    ASSERT_EQ(::setgroups(1, root_group), 0);
    command two_threads = front_end({"C:\\DATA"});
    two_threads.env.set("FPROT_THREADS", "2");
    terminal t(two_threads);
    ASSERT_EQ(::setgroups(own_groups.size(), own_groups.data()), 0);
    // Once this line is on the screen the engine has passed its self-test and is at work, and the
    // large files keep it there while its status is read.
    ASSERT_TRUE(t.wait_for_text("C:\\data\\secret.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL", 60s))
        << t.screen_text();
    // Makes sure of the starting point: if the front end had no group to begin with, an engine
    // without groups would prove nothing.
    EXPECT_EQ(status_of(t.pid())["Groups"], "4") << "the front end ran with root's group";
    const pid_t engine = engine_of(t.pid());
    ASSERT_GT(engine, 0) << "no engine scanning";
    std::map<std::string, std::string> status = status_of(engine);
    const std::string uid = std::to_string(user->pw_uid), gid = std::to_string(user->pw_gid);
    // The user and group ids come four to a line, and a single one left at root would let the
    // engine take it back. NoNewPrivs keeps it from gaining rights by starting another program,
    // and the zeros are empty sets of capabilities.
    const struct {
        const char* field;
        std::string value;
    } expected[] = {
        {"Uid", uid + "\t" + uid + "\t" + uid + "\t" + uid},  // real, effective, saved, file system
        {"Gid", gid + "\t" + gid + "\t" + gid + "\t" + gid},
        {"Groups", ""},
        {"NoNewPrivs", "1"},
        {"CapPrm", "0000000000000000"},
        {"CapEff", "0000000000000000"},
    };
    for (const auto& e : expected) EXPECT_EQ(status[e.field], e.value) << e.field;
    // Ended there: the virus found still decides the errorlevel.
    t.kill(SIGTERM);
    // Not the 5 of a scan that was ended: an infection already found outweighs it, though the
    // message about the early end is still given.
    EXPECT_EQ(t.wait_for_exit(10s), exited(3)) << t.screen_text();
    EXPECT_TRUE(t.wait_for_text("F-PROT: the scan was ended before it was done."));

    // What only root may read by name, the engine cannot: a database in a
    // folder of root's alone is refused, never loaded with root's rights.
    const std::string root_only = scratch.make_dir("root-db", 0700);
    write_database(root_only);
    // The large files are taken away first, so that the second part is a short run over one small
    // file.
    remove_tree(scratch / "c/data");
    scratch.write("c/data/bad.txt", infected_text());
    command cmd = front_end({"C:\\DATA"});
    cmd.env.set("FPROT_DATABASE", root_only);
    const run_result r = run_piped(cmd, {.timeout = 60s});
    EXPECT_EQ(r.status, exited(2)) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("F-PROT: self-test failed: user ") + user->pw_name +
                         " may not read the database: Permission denied\n"),
              std::string::npos)
        << r.out;
}

TEST_F(FrontEnd, AnEngineEndedMidArchiveLeavesNothingInTheTemporaryFolderAndAKilledRunsFolderGoesNextRun) {
    // 200 MiB of zeros deflated: unpacked into the engine's folder.
    ASSERT_EQ(run_piped({.program = "/usr/bin/python3",
                         .args = {"-c",
                                  "import sys, zipfile\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                  "    z.writestr('zeros.bin', bytes(200 << 20))\n",
                                  scratch / "c/data/big.zip"}},
                        {.timeout = 60s})
                  .status,
              exited(0));
    const std::string tmp = scratch.make_dir("tmp", 01777), runs = scratch / "cache/cadensav";
    // Lists what the engine has unpacked: plain files at least one folder further down, since
    // those lying directly in the folder are the memory and the like, and without the lock each
    // run keeps in its own folder. A folder that is not there yet gives an empty list; the
    // iterator would throw on it.
    const auto files_below = [&](const std::string& folder) {
        std::vector<std::string> found;
        if (!exists(folder)) return found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file() && e.path().filename() != "lock" && e.path().parent_path() != folder)
                found.push_back(e.path());
        return found;
    };
    // The run folders; the files beside them (the metrics file) are no run's.
    const auto run_folders = [&] {
        // A comparison that holds adds one, so this counts folders and passes over plain files.
        // Each folder here belongs to one run.
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(runs)) n += e.is_directory() ? 1 : 0;
        return n;
    };
    // SIGKILL leaves its run folder, whose lock no one holds then: the run
    // after it removes it.
    const struct {
        int signal;
        // The order of the rows matters: SIGKILL leaves one folder behind, and the last row, where
        // no signal is sent, has to find it and clear it away on top of its own. Moved to the
        // front, that row would show nothing.
        std::size_t run_folders_left;
    } cases[] = {{SIGTERM, 0}, {SIGHUP, 0}, {SIGKILL, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal == 0 ? "run to its end" : strsignal(c.signal));
        command cmd = front_end({"C:\\DATA"});
        cmd.env.set("TMPDIR", tmp);
        terminal t(cmd);
        if (c.signal != 0) {
            // The signal waits until something has been unpacked. Sent earlier, it could end a run
            // that had nothing to leave behind.
            ASSERT_TRUE(eventually([&] { return !files_below(runs).empty(); }, 30s)) << "the engine unpacked nothing";
            t.kill(c.signal);
        }
        // Three outcomes from one number: SIGKILL shows as the signal itself, the other signals as
        // errorlevel 5, and no signal as a clean scan with 0.
        EXPECT_EQ(t.wait_for_exit(60s), c.signal == SIGKILL ? killed_by(SIGKILL) : exited(c.signal != 0 ? 5 : 0))
            << t.screen_text();
        // The temporary folder named in the environment stays empty in each row, since the engine
        // unpacks in its run folder below the cache. The path in the message is looked up only
        // when the check fails, so there is an entry to name.
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << std::filesystem::directory_iterator(tmp)->path();
        EXPECT_EQ(run_folders(), c.run_folders_left);
    }
    EXPECT_EQ(mode_of(runs), 0700u);
}

// ---- The daemon ----------------------------------------------------------------------

class FrontEndWithDaemon : public FrontEnd {
protected:
    void SetUp() override {
        // A skip in the base class returns from its own function only, so this one would go on
        // without the test below it. The same holds for a fatal failure there, which leaves the
        // rest of the setup to run.
        FrontEnd::SetUp();
        if (IsSkipped()) return;
        if (::access(clamd_program.c_str(), X_OK) != 0)
            GTEST_SKIP() << "ClamAV's daemon is not installed (" << clamd_program << ")";
        // Built here and not with the fixture, so that no daemon is started where it is not
        // installed. It loads the same three signatures as the engine, and it ends when the
        // fixture is taken down.
        daemon.emplace(scratch, scratch / "db", scratch / "clamd");
        ASSERT_TRUE(daemon->started()) << "the daemon did not come up";
        socket_path = daemon->socket_path();
        configuration = daemon->configuration();
    }
    command through_daemon(std::vector<std::string> words) {
        command cmd = front_end(std::move(words));
        // The database setting is taken out, so that the run goes by the daemon's configuration,
        // which names the socket. Everything else is as in the runs with the engine.
        cmd.env.unset("FPROT_DATABASE").set("FPROT_CLAMD_CONF", configuration);
        return cmd;
    }

    std::optional<clamd_process> daemon;
    std::string socket_path, configuration;
};

TEST_F(FrontEndWithDaemon, DaemonScansWhatTheUserMayRead) {
    scratch.write("c/data/a.txt", "clean\n");
    const run_result clean = run_piped(through_daemon({"C:\\DATA"}), {.timeout = 60s});
    EXPECT_EQ(clean.status, exited(0)) << clean.out << clean.err;
    // A database of plain text files has no header and so no version, which is what the first line
    // says. It also shows that the daemon did the work: the engine's line reads differently.
    EXPECT_NE(clean.out.find("F-PROT: scanning with ClamAV's daemon, database without a version."), std::string::npos)
        << clean.out;
    scratch.write("c/data/sub/bad.zip", zip_of({{"inner.txt", infected_text()}}));
    const run_result infected = run_piped(through_daemon({"C:\\DATA"}), {.timeout = 60s});
    EXPECT_EQ(infected.status, exited(3)) << infected.out << infected.err;
    EXPECT_NE(infected.out.find("C:\\data\\sub\\bad.zip  Infection: Cadensav.Test.Virus.UNOFFICIAL"), std::string::npos)
        << infected.out;
    if (!running_as_root()) return;
    // Passed by descriptor, a file is read with the user's rights, not the daemon's.
    remove_tree(scratch / "c/data/sub");
    // Infected on purpose: if the daemon had opened the file with its own rights, the run would
    // end in 3. An errorlevel of 0 with one file counted as unreadable shows that the opening was
    // left to nobody.
    scratch.write("c/data/secret.txt", infected_text(), 0600);
    command as_user = through_daemon({"C:\\DATA"});
    run_as_nobody(as_user, scratch);
    const run_result denied = run_piped(as_user, {.timeout = 60s});
    EXPECT_EQ(denied.status, exited(0)) << denied.out << denied.err;
    EXPECT_NE(denied.out.find("C:\\data\\secret.txt  Not scanned: access denied\n"), std::string::npos) << denied.out;
    EXPECT_NE(denied.out.find("0 errors; 1 not readable by this user, 0 not scanned whole.\n"), std::string::npos)
        << denied.out;
}

// ---- Through the scheduler -----------------------------------------------------------

TEST_F(FrontEnd, SchedulerStampsTheLogAfterACleanRealScanAndLocksAfterAFinding) {
    // Where the host allows a /dev of the run's own, what it tells the system log is read back.
    std::optional<system_log_sink> system_log;
    if (running_as_root()) system_log.emplace(scratch / "dev");
    // The scheduler is the program under test here, and it starts the front end from C:\FPROT on
    // its own. Database and cache therefore go through its environment, which the front end
    // inherits.
    const auto scheduler = [&] {
        command cmd = program("cadensav", {"C:\\FPROT", "/D-1", "C:\\DATA"});
        cmd.env.set("FPROT_DATABASE", scratch / "db").set("XDG_CACHE_HOME", scratch / "cache");
        if (system_log) cmd.private_mounts = system_log->mounts();
        return cmd;
    };
    // May be called only when there is a sink, as it reads from it without asking. No entries at
    // all give an empty text, which then fails the comparison.
    const auto last_entry_text = [&] {
        const std::vector<std::string>& entries = system_log->datagrams();
        return entries.empty() ? std::string() : parse_log_datagram(entries.back()).value_or(log_datagram{}).text;
    };

    scratch.write("c/data/a.txt", "clean\n");
    const run_result clean = run_piped(scheduler(), {.timeout = 60s});
    EXPECT_EQ(clean.status, exited(0)) << clean.out << clean.err;
    EXPECT_NE(clean.out.find("Scanned 1 file: 0 infected"), std::string::npos) << clean.out;
    EXPECT_NE(clean.out.find(scheduler_clean), std::string::npos) << clean.out;
    // Kept for the end of the test, where the run that finds a virus has to leave the log byte for
    // byte as it is now.
    const std::string stamped = read_file(log());
    EXPECT_EQ(stamped.size(), 20u);
    // An index past the end gives an empty entry, so a missing one fails a comparison and does not
    // read outside the list.
    const auto entry_at = [&](std::size_t i) {
        const std::vector<std::string>& entries = system_log->datagrams();
        return i < entries.size() ? parse_log_datagram(entries[i]).value_or(log_datagram{}) : log_datagram{};
    };
    if (system_log) {
        // The scheduler's two entries, the front end's summary between them.
        EXPECT_EQ(system_log->datagrams().size(), 3u);
        EXPECT_EQ(entry_at(1).ident, "F-PROT");
        EXPECT_EQ(
            entry_at(1).text,
            "Scanned 1 file: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole.");
        EXPECT_EQ(last_entry_text(),
                  "scanner C:\\FPROT\\F-PROT: errorlevel 0, no viruses found, log C:\\WORK\\F-PROT.!LG stamped");
    }
    // The same clock as before, so no scan is due: the scheduler says so, starts nothing, and the
    // log keeps its three entries.
    EXPECT_EQ(run_piped(scheduler()).out, scheduler_date_not_due);
    if (system_log) {
        EXPECT_EQ(system_log->datagrams().size(), 3u) << "nothing when no scan is due";
    }

    // A day later a virus is there: the virus panel, and the lock.
    scratch.write("c/data/bad.txt", infected_text());
    // Set before the command is built, since the scheduler lambda makes a fresh one at each call.
    // One day is enough under /D-1.
    clock = "2026-06-02 10:15:00";
    terminal t(scheduler());
    ASSERT_TRUE(t.wait_for_text("ERROR CODE 3", 60s)) << t.screen_text();
    EXPECT_TRUE(t.wait_for_text("The F-PROT program found a virus!"));
    // The wait is expected to run out: the panel stays and holds the keyboard. That is why the
    // process then has to be ended by SIGKILL.
    EXPECT_TRUE(t.wait_for_exit(2s).timed_out) << "the keyboard lock holds";
    t.kill(SIGKILL);
    EXPECT_EQ(read_file(log()), stamped) << "only a clean scan stamps the log";
    if (system_log) {
        // The finding itself, by name, kept where the panel cannot wipe it.
        EXPECT_EQ(system_log->datagrams().size(), 7u);
        EXPECT_EQ(entry_at(4).ident, "F-PROT");
        EXPECT_EQ(entry_at(4).text, "C:\\data\\bad.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL");
        EXPECT_EQ(last_entry_text(), "scanner C:\\FPROT\\F-PROT: errorlevel 3, virus found, log C:\\WORK\\F-PROT.!LG");
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A listener of the test's own on a local socket: one that answers PONG to
// anything (run as nobody: a daemon no one should trust), one that never
// accepts and whose queue is full, or one of root's that answers PING as the
// daemon does, takes the session and its files and then answers no more:
// from the first file on (the self-test), or after the self-test.
class fake_daemon {
public:
    // The first kind fails on its user, the second on taking no connection. The last two look like
    // a proper daemon at first and differ only in whether the self-test's file still gets an
    // answer.
    enum class kind { pong_as_nobody, full_queue, stalls_from_the_first_file, stalls_after_the_self_test };
    fake_daemon(const std::string& path, kind k) {
        if (k == kind::full_queue) {
            // Nobody ever accepts on this listener, so each connection stays in the queue. This
            // kind needs no child process: the kernel does all that is seen of it.
            listener_ = listen_on_socket(path, 0);
            // Fill the queue until the kernel turns the next one away.
            for (int i = 0; i < 64; ++i) {
                // Non-blocking, because a blocking connect to a full local queue would wait; this
                // one fails at once and so tells that the queue is full. Those that got in are
                // kept open in held_, as closing them might make room again.
                const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (::connect(c, address_of(path), sizeof(sockaddr_un)) != 0) {
                    ::close(c);
                    break;
                }
                held_.push_back(c);
            }
            return;
        }
        // It says when it listens: a connection made before would be refused.
        int ready[2];
        // Both ends close on exec, so the front end that a test starts later does not inherit
        // them.
        if (::pipe2(ready, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The rights are given up before the socket is made to listen, group before user,
            // since the user change takes away the right to the others. A client that asks for its
            // peer's credentials then gets nobody's.
            if (k == kind::pong_as_nobody &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(1);
            // Its peer's credentials are those it listens with.
            const int fd = listen_on_socket(path, 16);
            // A single byte, the zero that ends the empty string, tells the parent that
            // connections are taken from now on. If listening fails the child leaves without it.
            if (fd < 0 || ::write(ready[1], "", 1) != 1) ::_exit(1);
            // One connection after another, without end; the destructor's SIGKILL is what stops
            // the child.
            for (;;) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (k == kind::pong_as_nobody) {
                    char block[256];
                    while (::read(c, block, sizeof block) > 0) ::write(c, "PONG\0", 5);
                } else {
                    stall(c, k == kind::stalls_after_the_self_test);
                }
                ::close(c);
            }
        }
        ::close(ready[1]);
        char byte;
        // The parent closed its own writing end just above. If the child dies before it listens,
        // no writer is left and the read returns 0 at once; otherwise this would wait for good.
        if (::read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the fake daemon does not listen on " << path;
        ::close(ready[0]);
    }
    ~fake_daemon() {
        // Whatever the kind, the unused members still hold their first values, an empty list and
        // -1, so each step below does nothing where it does not apply. The wait after the kill
        // keeps the child from staying on as a zombie.
        for (int c : held_) ::close(c);
        if (listener_ >= 0) ::close(listener_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    // One connection: PONG to a PING, the self-test's OK if asked, and then
    // silence while the client goes on sending (its descriptors taken and closed).
    static void stall(int c, bool answer_self_test) {
        std::string seen;
        // With answer_self_test false the answer is marked as given from the start, so the later
        // test for it needs no second condition.
        bool ponged = false, answered = !answer_self_test;
        for (;;) {
            char block[256];
            // Files arrive as descriptors attached to the data. They are closed as they come, or
            // this process would collect them for as long as the client goes on sending.
            const ssize_t n = receive_closing_descriptors(c, block, sizeof block);
            if (n <= 0) return;
            // What was received is collected, since a command may be split over two reads and
            // would be missed in either half.
            seen.append(block, static_cast<std::size_t>(n));
            // The length is given because the zero byte is part of the command and a plain literal
            // would end before it. The answer goes out once; later PINGs in the same connection
            // get none.
            if (!ponged && seen.find(std::string("zPING\0", 6)) != std::string::npos) {
                ponged = true;
                ::write(c, "PONG\0", 5);
            }
            // Only the first file gets an answer, numbered 1 as the first request of the session.
            // Since the self-test comes first, that is its file, and the files of the scan then
            // meet silence.
            if (!answered && seen.find("zFILDES") != std::string::npos) {
                answered = true;
                ::write(c, "1: fd[9]: OK\0", 13);
            }
        }
    }
    static const sockaddr* address_of(const std::string& path) {
        static sockaddr_un a;
        // The address is static so that the returned pointer stays valid after the call, until the
        // next one. It is cleared first, so that nothing of a longer path remains, and a path too
        // long for the field is cut with its ending zero in place.
        a = {};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        return reinterpret_cast<const sockaddr*>(&a);
    }
    pid_t pid_ = -1;
    int listener_ = -1;
    std::vector<int> held_;
};

TEST_F(FrontEndWithDaemon, ADaemonNotToTrustIsLeftForTheFrontEndsOwnEngineAndTheFirstLineSaysWhy) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for a daemon of another user's";
    scratch.write("c/data/bad.txt", infected_text());
    const std::string shared = scratch.make_dir("shared", 01777);
    // The rows without a listener are about the suite's real daemon: one names its socket in a
    // configuration without AlertExceedsMax, the other stops its process. The text in why has to
    // appear in the first line word for word.
    const struct {
        const char* name;
        std::string configuration;  // its own lines
        std::function<std::unique_ptr<fake_daemon>()> listener;
        bool stop_the_real_one;
        std::string why;
    } cases[] = {
        {"a daemon of nobody's answering PONG", "LocalSocket " + shared + "/fake.sock\nAlertExceedsMax yes\n",
         [&] { return std::make_unique<fake_daemon>(shared + "/fake.sock", fake_daemon::kind::pong_as_nobody); }, false,
         "not its daemon: it runs as user 65534, neither root nor clamav"},
        {"a daemon whose queue is full", "LocalSocket " + shared + "/full.sock\nAlertExceedsMax yes\n",
         [&] { return std::make_unique<fake_daemon>(shared + "/full.sock", fake_daemon::kind::full_queue); }, false,
         "not its daemon: it takes no connection (its queue is full)"},
        {"a daemon that does not alert past its limits", "LocalSocket " + socket_path + "\n", nullptr, false,
         "not its daemon: its configuration does not alert on content past its limits"},
        {"a daemon stopped", "LocalSocket " + socket_path + "\nAlertExceedsMax yes\n", nullptr, true,
         "not its daemon: it did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives until the end of the round, so the false daemon is there during the whole run and
        // its socket is free of it afterwards. An empty function gives no listener.
        const auto listener = c.listener ? c.listener() : nullptr;
        // A stopped process keeps its socket, and the kernel still takes connections for it, so
        // the front end gets through and then hears nothing. It is woken right after the run and
        // before the checks, so that it is not left stopped.
        if (c.stop_the_real_one) ::kill(daemon->pid(), SIGSTOP);
        command cmd = through_daemon({"C:\\DATA"});
        // The front end's own engine loads the database the daemon's configuration names.
        cmd.env.set("FPROT_CLAMD_CONF",
                    scratch.write("other.conf", c.configuration + "DatabaseDirectory " + (scratch / "db") + "\n"));
        const run_result r = run_piped(cmd, {.timeout = 60s});
        if (c.stop_the_real_one) ::kill(daemon->pid(), SIGCONT);
        EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
        // The whole first line is compared: it names the engine, gives the reason why the daemon
        // was left, and then the database. The infection found after it shows that the scan itself
        // lost nothing.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "F-PROT: scanning with ClamAV's engine, " + c.why +
                                                             "; database " + scratch / "db" + ": 3 signatures.\n")
            << r.out;
        EXPECT_NE(r.out.find("C:\\data\\bad.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL"), std::string::npos)
            << r.out;
    }
}

TEST_F(FrontEnd, ADaemonThatStopsAnsweringIsLeftAfterTheTimeoutAndTheFrontEndsOwnEngineScans) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for a daemon its peer's user makes trusted";
    scratch.write("c/data/a.txt", "clean\n");
    scratch.write("c/data/bad.txt", infected_text());
    const std::string socket = scratch.make_dir("clamd", 0755) + "/clamd.sock";
    const std::string configuration = scratch.write(
        "clamd.conf", "LocalSocket " + socket + "\nAlertExceedsMax yes\nDatabaseDirectory " + (scratch / "db") + "\n");
    const struct {
        const char* name;
        fake_daemon::kind stall;
    } cases[] = {
        {"silent from the self-test on", fake_daemon::kind::stalls_from_the_first_file},
        {"silent once the self-test passed", fake_daemon::kind::stalls_after_the_self_test},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(socket.c_str());
        // The daemon of the row before was killed and left its socket in the file system. That
        // name is removed first, because a new socket cannot be bound to one that exists.
        const fake_daemon daemon(socket, c.stall);
        command cmd = front_end({"C:\\DATA"});
        // One second in place of the default keeps the test short, and the message then names just
        // that second. The 30 seconds of the run leave room for the engine to load its database.
        cmd.env.unset("FPROT_DATABASE").set("FPROT_CLAMD_CONF", configuration).set("FPROT_DAEMON_TIMEOUT", "1");
        // Without the bound the front end would wait for good: this one ends it.
        const run_result r = run_piped(cmd, {.timeout = 30s});
        EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
        // Everything before the first path on C: has to be these two lines. The daemon passes as
        // good at first, so its line is printed, and the change to the engine is told afterwards.
        EXPECT_EQ(r.out.substr(0, r.out.find("C:\\")),
                  "F-PROT: scanning with ClamAV's daemon, database without a version.\n"
                  "F-PROT: the daemon gave no answer for 1 s; ClamAV's engine scans the rest.\n")
            << r.out;
        EXPECT_NE(r.out.find("C:\\data\\bad.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL\n"), std::string::npos)
            << r.out;
        // Two files and no errors: the one that was with the daemon when it fell silent is scanned
        // by the engine again, and it counts once.
        EXPECT_NE(r.out.find("Scanned 2 files: 1 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not "
                             "scanned whole."),
                  std::string::npos)
            << r.out;
    }
}

// ---- The memory of clean files ---------------------------------------------------------

// Scans that remember clean files, each a day plus the minutes given after
// now, so that the files the test made have settled: on one clock, as on a
// host, so that runs at once agree on the time however late each starts.
class Remembering : public FrontEnd {
protected:
    command remembering(std::vector<std::string> words, long minutes) {
        command cmd = front_end(std::move(words));
        // A check counts for 7 days, and no time is asked for since a file's last change. Runs of
        // one test differ only in the minutes, which have to grow from run to run unless a clock
        // set back is what is tested.
        cmd.env.set("FPROT_RECHECK_DAYS", "7").set("FPROT_SETTLE_SECONDS", "0");
        // The host's own file times: a faked clock would shift them by its offset.
        cmd.env.shifted_clock(86400 + minutes * 60).set("NO_FAKE_STAT", "1");
        return cmd;
    }
    run_result remembered_scan(std::vector<std::string> words, long minutes) {
        return run_piped(remembering(std::move(words), minutes), {.timeout = 60s});
    }
    std::string memory_file() const { return scratch / "cache/cadensav/clean-files"; }
    void make_files(const std::string& folder, int count) {
        for (int i = 0; i < count; ++i)
            scratch.write(folder + "/f" + std::to_string(i) + ".txt", "clean " + std::to_string(i) + "\n");
    }
};

// The files a /LIST scan read (its "  OK" lines), not those it found unchanged.
std::vector<std::string> read_files(const std::string& out) {
    // Only lines that end in two blanks and OK count. A file found unchanged has its date in
    // brackets behind the OK and so ends otherwise. The path is what is left when those 4
    // characters are cut off.
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 4 && line.compare(line.size() - 4, 4, "  OK") == 0)
            names.push_back(line.substr(0, line.size() - 4));
    return names;
}

std::string summary_of(long files, long unchanged) {
    // summary_of(5, 0) begins "Scanned 5 files:", and summary_of(5, 5) puts "(5 unchanged since
    // their last check)" before the colon. Numbers come without a comma between thousands, so the
    // tests with 1,000 files or more spell their line out.
    return "Scanned " + std::to_string(files) + (files == 1 ? " file" : " files") +
           (unchanged > 0 ? " (" + std::to_string(unchanged) + " unchanged since their last check)" : "") +
           ": 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not scanned whole.";
}

TEST_F(Remembering, AnUnchangedTreeIsScannedAgainWithoutTheEngineUntilTheDatabaseChanges) {
    make_files("c/data", 5);
    const run_result first = remembered_scan({"C:\\DATA"}, 0);
    ASSERT_EQ(first.status, exited(0)) << first.out;
    EXPECT_NE(first.out.find(summary_of(5, 0)), std::string::npos) << first.out;
    // Without an engine to start, a run that needs one fails its self-test.
    ASSERT_EQ(::unlink((scratch / "c/fprot/fprot-engine").c_str()), 0);
    const run_result second = remembered_scan({"C:\\DATA", "/LIST"}, 1);
    EXPECT_EQ(second.status, exited(0)) << second.out;
    EXPECT_NE(second.out.find(summary_of(5, 5)), std::string::npos) << second.out;
    // The first run's clock was a day ahead of the host's, so this is the date it noted. The
    // second run, a minute later, shows the date of the check and not its own.
    const time_t day = ::time(nullptr) + 86400;
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&day));
    EXPECT_NE(second.out.find("C:\\data\\f3.txt  OK (unchanged, checked " + std::string(date) + ")"), std::string::npos)
        << second.out;
    // The memory is the user's alone.
    struct stat folder, file;
    ASSERT_EQ(::stat((scratch / "cache/cadensav").c_str(), &folder), 0);
    ASSERT_EQ(::stat(memory_file().c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(file.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_uid, ::geteuid());
    // Another database than the last self-tested one: loaded and tested though nothing is read.
    scratch.write("db/more.ndb", "Cadensav.Test.Other:0:*:" + hex_of("another marker of the suite") + "\n");
    const run_result changed = remembered_scan({"C:\\DATA"}, 2);
    EXPECT_EQ(changed.status, exited(2)) << changed.out;
    EXPECT_NE(changed.out.find("F-PROT: self-test failed"), std::string::npos) << changed.out;
}

// A file with two names (hard links) scanned in one run: the second name met
// gets the first one's result, and counts as scanned, not as unchanged. With
// one scanning thread and files between the names, the first name's answer
// is in before the walk meets the second.
TEST_F(Remembering, ASecondNameOfAFileScannedInThisRunIsListedWithItsResultAndCountedAsScanned) {
    // Ten names for nine files: two for the linked one and the eight in the folder m. The summary
    // counts names, so 10 is expected in both runs.
    scratch.write("c/data/a.txt", "one file, two names\n");
    make_files("c/data/m", 8);
    ASSERT_EQ(::link((scratch / "c/data/a.txt").c_str(), (scratch / "c/data/z.txt").c_str()), 0);
    command cmd = remembering({"C:\\DATA", "/LIST"}, 0);
    cmd.env.set("FPROT_THREADS", "1");
    const run_result first = run_piped(cmd, {.timeout = 60s});
    EXPECT_EQ(first.status, exited(0)) << first.out;
    EXPECT_NE(first.out.find(summary_of(10, 0)), std::string::npos) << first.out;
    for (const char* name : {"a.txt", "z.txt"})
        EXPECT_NE(first.out.find("\nC:\\data\\" + std::string(name) + "  OK\n"), std::string::npos) << first.out;
    // A later run finds both names unchanged.
    const run_result second = remembered_scan({"C:\\DATA"}, 1);
    EXPECT_NE(second.out.find(summary_of(10, 10)), std::string::npos) << second.out;
}

TEST_F(Remembering, EveryChangeOfContentIsScannedWhateverTheNameSizeAndTimesSay) {
    // Exactly as long as the infected text, so the size gives nothing away in any of the rows.
    const std::string clean = std::string(infected_text().size() - 1, 'c') + "\n";
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
    } cases[] = {
        {"rewritten in place, its times put back",
         [&](const std::string& path) {
             struct stat st;
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             // Opened for reading and writing, the file is not cut to nothing: the bytes are
             // replaced in place and it stays the same file under the same number. With output
             // alone it would be emptied first.
             std::ofstream(path, std::ios::in | std::ios::out) << infected_text();
             const timespec times[2] = {st.st_atim, st.st_mtim};
             // The access and the change time go back to what they were. The time of the last
             // change to the file's own record cannot be set this way; the kernel moves it on, and
             // so a trace remains.
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"replaced through rename",
         [&](const std::string& path) {
             std::ofstream(path + ".new") << infected_text();
             // The name now leads to another file with a number of its own, which a memory kept by
             // name alone would miss.
             ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"its name taken by a file of the same size and times",
         [&](const std::string& path) {
             struct stat st;
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             // Removed before the new one is written, so that the file system may give the freed
             // number to it again. Name, size, set times and perhaps even the number are then the
             // same.
             ASSERT_EQ(::unlink(path.c_str()), 0);
             std::ofstream(path) << infected_text();
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"written through a shared mapping",
         [&](const std::string& path) {
             const int fd = ::open(path.c_str(), O_RDWR);
             ASSERT_GE(fd, 0);
             void* map = ::mmap(nullptr, clean.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
             ASSERT_NE(map, MAP_FAILED);
             // The bytes change without any write call. Both texts have the same length, so the
             // copy stays within the mapping.
             std::memcpy(map, infected_text().data(), infected_text().size());
             ::munmap(map, clean.size());
             ::close(fd);
         }},
    };
    // Goes up with each run over all rows, so no run is ever earlier than the one before it and
    // the memory is not refused for its clock.
    long minutes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.write("c/data/a.txt", clean);
        const run_result first = remembered_scan({"C:\\DATA"}, minutes++);
        ASSERT_EQ(first.status, exited(0)) << first.out;
        const run_result unchanged = remembered_scan({"C:\\DATA"}, minutes++);
        // Without this the row would show nothing: a memory that is not in use would scan the
        // changed file in any case.
        ASSERT_NE(unchanged.out.find(summary_of(1, 1)), std::string::npos) << unchanged.out;
        c.change(path);
        const run_result after = remembered_scan({"C:\\DATA"}, minutes++);
        EXPECT_EQ(after.status, exited(3)) << after.out;
        EXPECT_NE(after.out.find("C:\\data\\a.txt  Infection: Cadensav.Test.Virus.UNOFFICIAL"), std::string::npos)
            << after.out;
        ::unlink(path.c_str());
    }
}

TEST_F(Remembering, FilesOnTmpfsAreScannedEveryRun) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to mount a tmpfs";
    const std::string mounted = scratch.make_dir("tmpfs");
    // Mounted for the test process itself and not in a namespace of the run's, so it has to be
    // taken down at the end. The detaching form works even while something still uses it.
    ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    std::ofstream(mounted + "/a.txt") << "clean\n";
    // The second run expects the same as the first, no file unchanged, though nothing was touched
    // between them. On the scratch's disk it would have been the other way round.
    for (long minutes : {0, 1}) {
        command cmd = remembering({"D:\\"}, minutes);
        cmd.env.drives({{'C', scratch / "c"}, {'D', mounted}});
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(0)) << r.out;
        EXPECT_NE(r.out.find(summary_of(1, 0)), std::string::npos) << r.out;
    }
    ::umount2(mounted.c_str(), MNT_DETACH);
}

TEST_F(Remembering, AWeekOfDailyRunsChecksEveryUnchangedFileAgainOnce) {
    make_files("c/data", 7);
    // In minutes, the unit remembered_scan takes: 1,440.
    constexpr long day = 24 * 60;
    ASSERT_EQ(remembered_scan({"C:\\DATA"}, 0).status, exited(0));
    std::map<std::string, int> checks;
    for (long d = 1; d <= 7; ++d) {
        const run_result r = remembered_scan({"C:\\DATA", "/LIST"}, d * day);
        ASSERT_EQ(r.status, exited(0)) << r.out;
        const std::vector<std::string> read = read_files(r.out);
        // Seven files spread over seven days make one a day, so the work is even and not all due
        // on the same day.
        EXPECT_EQ(read.size(), 1u) << "day " << d << "\n" << r.out;
        for (const std::string& name : read) ++checks[name];
    }
    // Seven names with one check each: none was left out and none came twice within the week.
    EXPECT_EQ(checks.size(), 7u);
    for (const auto& [name, count] : checks) EXPECT_EQ(count, 1) << name;
}

TEST_F(Remembering, AMemoryNotToTrustIsIgnoredWholeAndANewOneBegins) {
    const struct {
        const char* name;
        std::function<void(const std::string& memory)> spoil;
        std::string why;
    } cases[] = {
        {"damaged",
         [](const std::string& m) {
             std::fstream f(m, std::ios::in | std::ios::out | std::ios::binary);
             // One byte, the third from the end, is overwritten in place. The length stays right,
             // so only the content can tell that something is wrong. The row after it does the
             // opposite: it cuts the file at 20 bytes.
             f.seekp(-3, std::ios::end);
             f.put('\x5a');
         },
         "it is damaged"},
        {"cut short", [](const std::string& m) { ASSERT_EQ(::truncate(m.c_str(), 20), 0); }, "it is cut short"},
        {"of another user", [](const std::string& m) { ASSERT_EQ(::chown(m.c_str(), 65534, 65534), 0); },
         "another user owns it"},
        {"writable by others", [](const std::string& m) { ASSERT_EQ(::chmod(m.c_str(), 0666), 0); },
         "others may write to it"},
        {"from a clock ahead of now", nullptr, "the clock is behind its last run"},
    };
    make_files("c/data", 3);
    // Starts well above zero, so that the last row can go back by 10 and still lie after the files
    // were made.
    long minutes = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "of another user" && !running_as_root()) continue;
        ASSERT_EQ(remembered_scan({"C:\\DATA"}, minutes).status, exited(0));
        // The rows with a function spoil the file between the runs. The one without leaves it
        // alone and turns the clock back instead.
        if (c.spoil) c.spoil(memory_file());
        // The clock set back: to before the last run.
        minutes = c.spoil ? minutes + 1 : minutes - 10;
        const run_result distrusted = remembered_scan({"C:\\DATA"}, minutes++);
        EXPECT_EQ(distrusted.status, exited(0)) << distrusted.out;
        EXPECT_NE(distrusted.out.find("F-PROT: the memory of clean files is not trusted: " + c.why +
                                      "; every file is scanned."),
                  std::string::npos)
            << distrusted.out;
        EXPECT_NE(distrusted.out.find(summary_of(3, 0)), std::string::npos) << distrusted.out;
        // The run that refused the memory has written a new one, whole and under the right owner
        // and mode, so the next run trusts it and finds the three files unchanged.
        const run_result renewed = remembered_scan({"C:\\DATA"}, minutes++);
        EXPECT_NE(renewed.out.find(summary_of(3, 3)), std::string::npos) << renewed.out;
        minutes += 100;
    }
}

TEST_F(Remembering, FullScansEveryFileAndRenewsTheMemory) {
    make_files("c/data", 4);
    ASSERT_EQ(remembered_scan({"C:\\DATA"}, 0).status, exited(0));
    // The memory is good here, and /FULL alone makes the run read the four files.
    const run_result full = remembered_scan({"C:\\DATA", "/FULL", "/LIST"}, 1);
    EXPECT_EQ(full.status, exited(0)) << full.out;
    EXPECT_EQ(read_files(full.out).size(), 4u) << full.out;
    EXPECT_NE(full.out.find(summary_of(4, 0)), std::string::npos) << full.out;
    const run_result after = remembered_scan({"C:\\DATA"}, 2);
    // The checks of the full run are kept like any others, so the next plain run has nothing left
    // to read.
    EXPECT_NE(after.out.find(summary_of(4, 4)), std::string::npos) << after.out;
}

TEST_F(Remembering, AScanKilledHalfWayKeepsWhatItFinishedAndTheNextScansOnlyTheRest) {
    constexpr int files = 3000;
    make_files("c/data", files);
    const std::string journal = scratch / "cache/cadensav/clean-files.journal";
    {
        terminal t(remembering({"C:\\DATA"}, 0));
        ASSERT_TRUE(eventually(
            [&] {
                struct stat st;
                // Twenty records of 72 bytes, the size the test takes for one entry of the
                // journal. The run is ended while it is surely at work: some checks are on the
                // disk and most files are still to come.
                return ::stat(journal.c_str(), &st) == 0 && st.st_size >= 72 * 20;
            },
            30s));
        // A run ended this way gets no chance to tidy up or to write its memory out, so what the
        // next run knows can come only from the journal.
        t.kill(SIGKILL);
        EXPECT_EQ(t.wait_for_exit(10s), killed_by(SIGKILL));
    }
    // The walk's last file, in the folder's own order, is in the rest.
    std::string last;
    // readdir gives the names in the order the file system holds them, which is the order of the
    // walk, not that of the alphabet. The last one is therefore among the last to be scanned.
    DIR* folder = ::opendir((scratch / "c/data").c_str());
    ASSERT_NE(folder, nullptr);
    while (const dirent* e = ::readdir(folder))
        if (e->d_name[0] != '.') last = e->d_name;
    ::closedir(folder);
    // Infected now, so the next run can end in 3 only if it does not take this file as checked.
    scratch.write("c/data/" + last, infected_text());
    const run_result rest = remembered_scan({"C:\\DATA"}, 1);
    EXPECT_EQ(rest.status, exited(3)) << rest.out;
    EXPECT_NE(rest.out.find("C:\\data\\" + last + "  Infection: Cadensav.Test.Virus.UNOFFICIAL"), std::string::npos)
        << rest.out;
    const std::size_t at = rest.out.find(" unchanged since their last check");
    ASSERT_NE(at, std::string::npos) << rest.out;
    const long unchanged = std::stol(rest.out.substr(rest.out.rfind('(', at) + 1));
    // At least the twenty entries seen before the kill have to count. The upper bound leaves two
    // files or more to be read, the infected one among them, so the run was really cut off before
    // its end.
    EXPECT_GE(unchanged, 20);
    EXPECT_LT(unchanged, files - 1);
}

TEST_F(Remembering, TwoRunsAtOnceOverDisjointPartsKeepEachOthersChecks) {
    // Few enough that a minute's re-check share of them is none.
    constexpr int files = 2000;
    make_files("c/data/a", files);
    make_files("c/data/b", files);
    std::vector<std::thread> runs;
    run_result results[2];
    const char* parts[2] = {"C:\\DATA\\A", "C:\\DATA\\B"};
    // i is taken by value, since the loop changes it while the threads start. Each thread writes
    // to a result of its own, so no lock is needed, and both are read only after the joins.
    for (int i = 0; i < 2; ++i) runs.emplace_back([&, i] { results[i] = remembered_scan({parts[i]}, 0); });
    for (std::thread& t : runs) t.join();
    for (const run_result& r : results) {
        ASSERT_EQ(r.status, exited(0)) << r.out;
        // A run that distrusts the memory loses checks: its own, or the other run's.
        EXPECT_EQ(r.out.find("not trusted"), std::string::npos) << r.out;
    }
    // A run over both halves. Were the memory written by the later run without the checks of the
    // earlier, one half would be read again.
    const run_result both = remembered_scan({"C:\\DATA", "/LIST"}, 1);
    EXPECT_EQ(both.status, exited(0)) << both.out;
    EXPECT_EQ(read_files(both.out).size(), 0u) << both.out;
    EXPECT_NE(both.out.find("Scanned 4,000 files (4,000 unchanged since their last check)"), std::string::npos)
        << both.out.substr(both.out.size() - 400);
}

TEST_F(Remembering, RunsAtOnceOverOverlappingPartsNeverDistrustEachOthersChecks) {
    // Each loop changes a file of its own before each scan, so that every
    // scan appends checks while the others load.
    constexpr int loops = 6;
    for (int i = 0; i < loops; ++i) make_files("c/data/" + std::to_string(i), 20);
    std::atomic<bool> stop{false};
    // One list and one counter for each loop, so the threads share nothing but the stop flag.
    std::vector<std::string> faults[loops];
    int scans[loops] = {};
    std::vector<std::thread> runs;
    for (int i = 0; i < loops; ++i)
        runs.emplace_back([&, i] {
            const std::string own = "C:\\DATA\\" + std::to_string(i);
            // The last loop goes round to the first: loop 5 scans the folders 5 and 0. Each folder
            // is so scanned by two loops, and each loop's checks matter to another one.
            const std::string next = "C:\\DATA\\" + std::to_string((i + 1) % loops);
            // The flag is looked at between scans only, so a scan under way is finished and each
            // counted one is complete.
            for (int n = 0; !stop; ++n, ++scans[i]) {
                // Replaced whole by a rename: the loop before this one may be
                // scanning the file, and a file cut short under the engine is
                // rightly an error.
                const std::string changed = "changing-" + std::to_string(i);
                // Written beside the drive and not in it, so no scan meets the half-written file.
                // Both places are in the scratch directory, which lets the rename replace the old
                // file in one step.
                scratch.write(changed, "change " + std::to_string(n) + "\n");
                ASSERT_EQ(::rename((scratch / changed).c_str(),
                                   (scratch / ("c/data/" + std::to_string(i) + "/changing.txt")).c_str()),
                          0);
                const run_result r = remembered_scan({own, next}, 0);
                // Any errorlevel but 0 counts, and so does a run that ended well but refused the
                // memory. The outputs are kept and reported by the main thread after the loops
                // have ended.
                if (r.status != exited(0) || r.out.find("not trusted") != std::string::npos) faults[i].push_back(r.out);
            }
        });
    std::this_thread::sleep_for(25s);
    stop = true;
    for (std::thread& t : runs) t.join();
    for (int i = 0; i < loops; ++i) {
        // At least two scans a loop, so that the loops really ran side by side and met checks
        // written by others.
        EXPECT_GT(scans[i], 1) << "loop " << i;
        EXPECT_TRUE(faults[i].empty()) << faults[i].size() << " of loop " << i << "'s " << scans[i]
                                       << " scans, the first:\n"
                                       << faults[i][0];
    }
    // After the loops nothing changes any more, so every file must have a check that counts. One
    // lost between two runs would be read here.
    const run_result all = remembered_scan({"C:\\DATA", "/LIST"}, 1);
    EXPECT_EQ(all.status, exited(0)) << all.out;
    EXPECT_EQ(read_files(all.out).size(), 0u) << all.out;
}

TEST_F(Remembering, ChecksOfARunWhoseDatabaseChangedMeanwhileAreMadeAgain) {
    // Few enough that a minute's re-check share of them is none.
    constexpr int files = 4000;
    make_files("c/data", files);
    const std::string journal = scratch / "cache/cadensav/clean-files.journal";
    // The number of whole records in the journal, 0 while there is no such file yet.
    const auto recorded = [&] {
        struct stat st;
        return ::stat(journal.c_str(), &st) == 0 ? st.st_size / 72 : 0;
    };
    {
        terminal t(remembering({"C:\\DATA"}, 0));
        ASSERT_TRUE(eventually([&] { return recorded() >= 20; }, 30s));
        scratch.write("db/more.ndb", "Cadensav.Test.Other:0:*:" + hex_of("another marker of the suite") + "\n");
        // The database changed while the run was at work.
        ASSERT_LT(recorded(), files);
        // The run ends as usual with the signatures it had loaded. It is only its checks that must
        // not be taken for checks by the new database.
        EXPECT_EQ(t.wait_for_exit(60s), exited(0));
    }
    const run_result next = remembered_scan({"C:\\DATA"}, 1);
    EXPECT_EQ(next.status, exited(0)) << next.out;
    // The colon right behind "files" means that none was unchanged: the checks of the run before,
    // made before and after the change, are all made again.
    EXPECT_NE(next.out.find("Scanned 4,000 files: 0 infected"), std::string::npos) << next.out;
    const run_result after = remembered_scan({"C:\\DATA"}, 2);
    EXPECT_NE(after.out.find("Scanned 4,000 files (4,000 unchanged since their last check)"), std::string::npos)
        << after.out;
}

TEST_F(Remembering, AnotherUsersLinksAndFoldersInTheCacheFolderAreNeitherReadNorWrittenThrough) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, for a cache folder another user may write in";
    // Root's cache folder below a folder of nobody's, who plants what he can.
    const std::string shared = scratch.make_dir("shared");
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    const std::string folder = shared + "/cadensav";
    // The links lead to this file, which anyone may write. Its content is compared after each row,
    // so a single byte written through a link would show.
    const std::string bait = scratch.write("bait", "nobody's bytes\n", 0666);
    ASSERT_EQ(::chown(bait.c_str(), 65534, 65534), 0);
    const auto plant_link = [&](const std::string& name) {
        // The unlink also shows that the first run made a file of this name: if it had not, the
        // row would stop here and not plant a link that nothing looks at.
        ASSERT_EQ(::unlink((folder + "/" + name).c_str()), 0);
        ASSERT_EQ(::symlink(bait.c_str(), (folder + "/" + name).c_str()), 0);
    };
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string said;
        // Without a cache folder to trust the front end's own engine has no
        // folder to work in: it says so, scans nothing, and that is an error.
        bool engine_has_a_folder = true;
    } cases[] = {
        {"the memory a link", [&] { plant_link("clean-files"); },
         "F-PROT: the memory of clean files is not trusted: it is a link; every file is scanned."},
        {"the journal a link", [&] { plant_link("clean-files.journal"); },
         "F-PROT: the memory of clean files is not trusted: its journal: it is a link; every file is scanned."},
        {"the lock a link", [&] { plant_link("clean-files.lock"); },
         "F-PROT: the memory of clean files is not trusted: its lock: it is a link; every file is scanned."},
        {"the folder a link to a copy of it",
         [&] {
             // The folder is moved and a link put in its place, so that behind the link lies a
             // real folder of root's with the right mode and a good memory. Only the link itself
             // can be what is refused.
             ASSERT_EQ(::rename(folder.c_str(), (scratch / "copy").c_str()), 0);
             ASSERT_EQ(::symlink((scratch / "copy").c_str(), folder.c_str()), 0);
         },
         "F-PROT: no memory of clean files is kept: " + folder + ": it is no folder.", false},
        {"the folder nobody's", [&] { ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0); },
         "F-PROT: no memory of clean files is kept: " + folder + ": it is another user's.", false},
        {"the folder writable by its group", [&] { ASSERT_EQ(::chmod(folder.c_str(), 0770), 0); },
         "F-PROT: no memory of clean files is kept: " + folder + ": others may write it.", false},
    };
    make_files("c/data", 3);
    long minutes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A link is removed here without what it leads to, so the copy needs a removal of its own
        // in the next line. Both are absent in the first round, which is no error.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(scratch / "copy");
        command first = remembering({"C:\\DATA"}, minutes++);
        first.env.set("XDG_CACHE_HOME", shared);
        // A clean first run lays down a folder, a memory, a journal and a lock that would be
        // trusted. The row then spoils exactly one of them.
        ASSERT_EQ(run_piped(first, {.timeout = 60s}).status, exited(0));
        c.plant();
        command second = remembering({"C:\\DATA"}, minutes++);
        second.env.set("XDG_CACHE_HOME", shared);
        const run_result r = run_piped(second, {.timeout = 60s});
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        // A bad file costs only the memory: the scan goes on and reads the three files. A bad
        // folder costs the engine its place to work as well, and that is errorlevel 1.
        if (c.engine_has_a_folder) {
            EXPECT_EQ(r.status, exited(0)) << r.out;
            EXPECT_NE(r.out.find(summary_of(3, 0)), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, exited(1)) << r.out;
            // The first 42 characters are "F-PROT: no memory of clean files is kept: ". What
            // follows them, the folder and what is wrong with it, is the same in the engine's
            // message.
            EXPECT_NE(r.out.find("F-PROT: ClamAV's engine could not start: " + c.said.substr(42)), std::string::npos)
                << r.out;
            EXPECT_EQ(r.out.find("self-test"), std::string::npos) << r.out;
        }
        // Nothing of the run's went into what the link or folder led to.
        EXPECT_FALSE(std::filesystem::exists(scratch / "copy/clean-files.journal") &&
                     std::filesystem::file_size(scratch / "copy/clean-files.journal") != 0);
        EXPECT_EQ(read_file(bait), "nobody's bytes\n");
        minutes += 10;
    }
}

TEST_F(FrontEndWithDaemon, TheSecondScanOfAnUnchangedTreeHandsTheDaemonNoFile) {
    for (int i = 0; i < 5; ++i) scratch.write("c/data/f" + std::to_string(i) + ".txt", "clean\n");
    const std::string log = scratch / "clamd/clamd.log";
    // Counts the lines of the daemon's log that end in ": OK", one for each file it found clean.
    // The log goes on over both runs, so the counts are used as differences.
    const auto scanned_by_daemon = [&] {
        std::ifstream in(log);
        long count = 0;
        for (std::string line; std::getline(in, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, ": OK") == 0) ++count;
        return count;
    };
    for (long minutes : {0, 1}) {
        command cmd = through_daemon({"C:\\DATA"});
        // Set here by hand, because this test builds on the fixture with the daemon and not on
        // Remembering; the values are the same as there.
        cmd.env.set("FPROT_RECHECK_DAYS", "7").set("FPROT_SETTLE_SECONDS", "0");
        cmd.env.shifted_clock(86400 + minutes * 60).set("NO_FAKE_STAT", "1");
        const long before = scanned_by_daemon();
        const run_result r = run_piped(cmd, {.timeout = 60s});
        ASSERT_EQ(r.status, exited(0)) << r.out;
        EXPECT_NE(r.out.find("F-PROT: scanning with ClamAV's daemon, database without a version."), std::string::npos)
            << r.out;
        // The first run: the self-test and the five files; the second: nothing.
        EXPECT_EQ(scanned_by_daemon() - before, minutes == 0 ? 6 : 0) << r.out;
        EXPECT_NE(r.out.find(summary_of(5, minutes == 0 ? 0 : 5)), std::string::npos) << r.out;
    }
}

// ---- Targets named on the command line -----------------------------------------------

// A target whose name begins with another's is a target of its own; one
// inside another is scanned once.
TEST_F(FrontEnd, TargetsAreScannedEachOnceWhateverTheirNamesBeginWith) {
    scratch.write("c/data/bad.txt", infected_text());
    scratch.write("c/data/sub/deep.txt", "clean\n");
    scratch.write("c/data2/bad2.txt", infected_text());
    // C:\DATA is the beginning of C:\DATA2 but not a folder above it, and a comparison of the bare
    // texts would drop the second target. In the last row the inner folder comes first and must
    // not make its file count twice: bad.txt and deep.txt are 2.
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::string> found;  // the files named as infected
        int files;
    } cases[] = {
        {"the shorter name first", {"C:\\DATA", "C:\\DATA2"}, {"C:\\data\\bad.txt", "C:\\data2\\bad2.txt"}, 3},
        {"the longer name first", {"C:\\DATA2", "C:\\DATA"}, {"C:\\data\\bad.txt", "C:\\data2\\bad2.txt"}, 3},
        {"a folder and one inside it", {"C:\\DATA\\SUB", "C:\\DATA"}, {"C:\\data\\bad.txt"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = scan(c.words);
        EXPECT_EQ(r.status, exited(3)) << r.out << r.err;
        for (const std::string& file : c.found)
            EXPECT_NE(r.out.find(file + "  Infection: Cadensav.Test.Virus.UNOFFICIAL\n"), std::string::npos)
                << file << "\n"
                << r.out;
        // The number of infected files is that of the names in the row, so a file listed twice
        // would fail here even though its line is found above.
        EXPECT_NE(r.out.find("Scanned " + std::to_string(c.files) + " files: " + std::to_string(c.found.size()) +
                             " infected, 0 suspicious, 0 errors;"),
                  std::string::npos)
            << r.out;
    }
}

// A pipe or a device named as a target is no file to scan: passed over
// without a wait, and no error. The devices are nodes of the test's own on
// the scratch's disk: /dev itself is a pseudo file system, which a target
// may not lie on.
TEST_F(FrontEnd, APipeOrADeviceNamedAsATargetIsPassedOver) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to make device nodes";
    scratch.write("c/data/a.txt", "clean\n");
    ASSERT_EQ(::mkfifo((scratch / "c/data/pipe").c_str(), 0666), 0);
    scratch.make_dir("e");
    // Major 1 with minor 3 is the null device on Linux, and minor 5 the one that gives zeros
    // without end.
    ASSERT_EQ(::mknod((scratch / "e/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    ASSERT_EQ(::mknod((scratch / "e/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0) << std::strerror(errno);
    const struct {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"a pipe nobody writes", {"C:\\DATA\\PIPE", "C:\\DATA\\A.TXT"}},
        {"the null device", {"E:\\NULL", "C:\\DATA\\A.TXT"}},
        {"a device that never ends", {"E:\\ZERO", "C:\\DATA\\A.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        command cmd = front_end(c.words);
        cmd.env.drives({{'C', scratch / "c"}, {'D', scratch / "d"}, {'E', scratch / "e"}});
        // The time limit is part of the test: opening a pipe nobody writes to would wait, and
        // reading the zeros would not come to an end.
        const run_result r = run_piped(cmd, {.timeout = 60s});
        EXPECT_EQ(r.status, exited(0)) << r.out << r.err;
        EXPECT_EQ(r.out.find("Not scanned"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Scanned 1 file: 0 infected, 0 suspicious, 0 errors; 0 not readable by this user, 0 not "
                             "scanned whole.\n"),
                  std::string::npos)
            << r.out;
    }
}

// ---- An engine that ignores the request to end -------------------------------------------

// The engine beside the front end is a stand-in that ignores SIGTERM and
// never answers: a termination request still ends the scan with 5, and the
// engine with it.
TEST_F(FrontEnd, AnEngineThatIgnoresSigtermIsKilledAndTheScanEndsWith5) {
    // Put under the engine's own name beside the front end, which therefore starts it as its
    // engine. It must be executable, hence the mode.
    write_file(scratch / "c/fprot/fprot-engine", read_file(std::string(SUITE_STAND_IN_DIR) + "/engine_ignoring_term"),
               0755);
    const std::string record = scratch / "records/engine.pid";
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ::unlink(record.c_str());
        command cmd = front_end({"C:\\DATA"});
        cmd.env.set("STAND_IN_RECORD", record);
        terminal t(cmd);
        // The engine writes its process number there when it is up. A signal sent sooner might
        // reach the front end before there is an engine to end.
        ASSERT_TRUE(eventually([&] { return exists(record); }, 10s)) << t.screen_text();
        const pid_t engine = std::stoi(read_file(record));
        // Its mask of ignored signals, in hexadecimal: SIGTERM's bit set.
        const unsigned long long ignored = std::stoull(status_of(engine)["SigIgn"], nullptr, 16);
        ASSERT_NE(ignored & (1ull << (SIGTERM - 1)), 0u) << "the stand-in does not ignore SIGTERM";
        t.kill(signal);
        // Longer than the 10 seconds of the test with the real engine, since here the front end
        // first waits for its request to be obeyed and only then uses SIGKILL.
        EXPECT_EQ(t.wait_for_exit(20s), exited(5)) << t.screen_text();
        EXPECT_TRUE(t.wait_for_text("F-PROT: the scan was ended before it was done."));
        EXPECT_TRUE(eventually([&] { return detail::session_members(t.pid()).empty(); }, 10s))
            << "the engine outlived the front end";
    }
}

}  // namespace
}  // namespace e2e
