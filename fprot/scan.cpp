#include "fprot/scan.hpp"

#include <algorithm>
#include <new>

#include "fprot/host/engine.hpp"
#include "fprot/host/settings.hpp"
#include "fprot/host/termination.hpp"
#include "fprot/host/tree_walk.hpp"
#include "fprot/outcome.hpp"
#include "fprot/request.hpp"
#include "platform/dos.hpp"
#include "platform/host_paths.hpp"

namespace fprot {
namespace {

constexpr int errorlevel_not_as_asked = 1;
constexpr int errorlevel_out_of_memory = 7;

void say(const std::string& line) { dos::write_stdout(line + "\n"); }

// A host path as the user knows it: its DOS path.
std::string shown(const std::string& host_path) {
    return dos::host_paths::dos_path_of(host_path).value_or(host_path);
}

[[noreturn]] void out_of_memory() {
    dos::write_stdout("F-PROT: out of memory.\n");
    dos::end_process(errorlevel_out_of_memory);
}

// The host folders and files a request names, each once, nested ones dropped.
// Names that lead nowhere are said and counted as errors.
std::vector<std::string> tops_of(const request& r, tally& t) {
    std::vector<std::string> tops;
    if (r.hard)
        for (const auto& folder : dos::host_paths::drive_folders()) tops.push_back(folder.host_path);
    std::vector<std::string> words = r.targets;
    if (!r.hard && words.empty()) words.push_back(".");  // the current directory
    for (const std::string& word : words) {
        // A drive letter alone is the whole drive.
        const std::string path = word.size() == 2 && word[1] == ':' ? word + "\\" : word;
        const auto place = dos::host_paths::host_place_of(path);
        if (place.what == dos::host_paths::place::state::exists) {
            tops.push_back(place.host_path);
            continue;
        }
        ++t.errors;
        say(word + "  Not scanned: " +
            (place.what == dos::host_paths::place::state::unreachable ? "it cannot be reached"
                                                                       : "there is no such file or folder"));
    }
    std::sort(tops.begin(), tops.end());
    std::vector<std::string> kept;
    for (const std::string& top : tops) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
            return top == k || k == "/" || (top.compare(0, k.size(), k) == 0 && top[k.size()] == '/');
        });
        if (!inside) kept.push_back(top);
    }
    return kept;
}

struct reporter {
    const request& r;
    const std::vector<std::string>& files;
    tally& t;

    void operator()(std::size_t i, const verdict& v) {
        switch (v.what) {
            case verdict::kind::clean:
                ++t.files;
                if (r.list) say(shown(files[i]) + "  OK");
                break;
            case verdict::kind::found:
                ++t.files;
                if (kind_of(v.detail) == finding::virus) {
                    ++t.viruses;
                    say(shown(files[i]) + "  Infection: " + v.detail);
                } else {
                    ++t.suspicious;
                    say(shown(files[i]) + "  Suspicious: " + v.detail);
                }
                break;
            case verdict::kind::error:
                ++t.errors;
                say(shown(files[i]) + "  Not scanned: " + v.detail);
                break;
        }
    }
};

}  // namespace

void run(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    const std::string why = dos::start(argc, argv);
    if (!why.empty()) {
        say("F-PROT: " + why);
        dos::end_process(errorlevel_not_as_asked);
    }
    const request r = read_request(dos::command_words());
    if (!r.bad_word.empty()) {
        say("F-PROT: " + r.bad_word + " is no switch of this scanner (/HARD and /LIST are).");
        dos::end_process(errorlevel_not_as_asked);
    }
    host::watch_termination();
    const host::settings settings = host::read_settings();

    const auto daemon =
        settings.daemon_configuration.empty() ? std::nullopt : host::answering_daemon(settings.daemon_configuration);
    say(std::string("F-PROT: scanning with ClamAV's ") + (daemon ? "daemon" : "scanner") + ".");

    tally t;
    host::gathered gathered;
    for (const std::string& top : tops_of(r, t))
        host::gather(top, gathered, [] { return host::termination_seen() != 0; });
    for (const auto& problem : gathered.problems) {
        ++t.errors;
        say(shown(problem.path) + "  Not scanned: " + problem.why);
    }

    const std::string self_test = host::make_self_test_file();
    reporter report{r, gathered.files, t};
    host::engine_run run;
    if (self_test.empty()) {
        run.trouble = "no self-test file could be made in the temporary folder";
    } else if (daemon) {
        run = host::scan_with_daemon(*daemon, self_test, gathered.files, report);
    } else {
        run = host::scan_with_clamscan({settings.clamscan, settings.database}, self_test, gathered.files, report);
    }
    host::remove_file(self_test);

    t.self_test_failed = !run.self_test_passed && run.ended_by == 0;
    t.out_of_memory = run.out_of_memory;
    t.ended_by = run.ended_by != 0 ? run.ended_by : host::termination_seen();
    if (t.self_test_failed) say("F-PROT: self-test failed: " + run.trouble);
    if (t.ended_by != 0) say("F-PROT: the scan was ended before it was done.");
    say(summary_line(t));
    dos::end_process(errorlevel_of(t));
}

}  // namespace fprot
