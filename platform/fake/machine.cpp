// The fake machine's state, its paths and its planted faults.
#include "platform/fake/state.hpp"

#include <algorithm>
#include <cstring>

#include "platform/dos_path.hpp"

namespace dos::fake {

// Keeps one machine in memory that the fake's services and the tests share. A path becomes an
// upper-case key through key_of, and folders, files and devices lie in one flat map under such
// keys, a name's folder being worked out from the key's text. The same state counts calls by kind
// for planted faults. Until reset or add_drive has run there is no drive, so key_of gives nothing
// and the path functions do nothing.
machine& the_machine() {
    // Never destroyed: what a program keeps open until its end (the log's
    // read stream) is closed after every other static is gone.
    static machine* const m = new machine;
    return *m;
}

std::optional<std::string> key_of(std::string_view path) {
    machine& m = the_machine();
    const path::drive_and_rest split = path::split_drive(path);
    const int drive = split.drive < 0 ? m.current_drive : split.drive;
    if (drive < 0 || drive >= 26 || !m.drives[drive]) return std::nullopt;
    const auto names = path::resolve(m.current_directories[drive], split.rest);
    if (!names) return std::nullopt;
    std::vector<std::string> upper_names;
    for (const std::string& name : *names) upper_names.push_back(path::upper_case(name));
    return path::directory_text(drive, upper_names);
}

// "C:\WORK\LOG" gives "C:\WORK"; "C:\WORK" has its last backslash at 2, so three characters are
// kept and the root stays "C:\". A root gives itself.
std::string folder_of(const std::string& key) {
    const std::size_t slash = key.find_last_of('\\');
    return slash <= 2 ? key.substr(0, 3) : key.substr(0, slash);
}

node* node_at(const std::string& key) {
    auto& nodes = the_machine().nodes;
    const auto found = nodes.find(key);
    return found == nodes.end() ? nullptr : &found->second;
}

// Counts even with no fault planted, which calls() relies on. A number of 0 never matches, because
// made is already 1 at the first comparison.
bool fails_now(call kind) {
    planted& fault = the_machine().faults[static_cast<int>(kind)];
    return ++fault.made == fault.number;
}

std::size_t fault_bytes(call kind) { return the_machine().faults[static_cast<int>(kind)].bytes; }

void write_into(std::string& content, std::size_t at, const void* data, std::size_t size) {
    // Only grows: 2 bytes at 5 into 3 bytes give 7, with zeros at 3 and 4, while a shorter write
    // leaves the old tail.
    if (content.size() < at + size) content.resize(at + size, '\0');
    if (size > 0) std::memcpy(content.data() + at, data, size);
}

void reset() {
    machine& m = the_machine();
    m = machine{};
    add_drive(2);
}

void add_drive(int drive) {
    machine& m = the_machine();
    m.drives[drive] = true;
    m.nodes[path::directory_text(drive, {})] = node{node::kind::folder, {{}, directory, 0}};
}

void make_folder(std::string_view path) {
    if (const auto key = key_of(path)) the_machine().nodes[*key] = node{node::kind::folder, {{}, directory, 0}};
}

void put_file(std::string_view path, std::string bytes, std::uint32_t attributes, int owner) {
    if (const auto key = key_of(path))
        the_machine().nodes[*key] = node{node::kind::file, {std::move(bytes), attributes, owner}};
}

void put_device(std::string_view path) {
    if (const auto key = key_of(path)) the_machine().nodes[*key] = node{node::kind::device, {}};
}

std::optional<file_state> file_at(std::string_view path) {
    const auto key = key_of(path);
    const node* found = key ? node_at(*key) : nullptr;
    if (found == nullptr || found->what != node::kind::file) return std::nullopt;
    return found->file;
}

std::vector<std::string> names_in(std::string_view folder) {
    std::vector<std::string> names;
    const auto key = key_of(folder);
    if (!key) return names;
    // The map's order sorts the names; the folder itself is skipped because a root is its own
    // folder.
    for (const auto& [name, entry] : the_machine().nodes)
        if (name != *key && folder_of(name) == *key) names.push_back(name.substr(name.find_last_of('\\') + 1));
    return names;
}

void set_clock(date day, time_of_day time) {
    the_machine().day = day;
    the_machine().time = time;
}

void type_keys(std::string_view codes) { the_machine().keys += codes; }

std::string screen_row(int row) {
    std::string text;
    for (int column = 0; column < screen::columns; ++column)
        text += static_cast<char>(the_machine().screen.screen[(row - 1) * screen::columns + column].character);
    // On a blank row the search gives npos, and adding 1 wraps to 0, so the text is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

const std::string& written_stdout() { return the_machine().out; }
const std::string& written_stderr() { return the_machine().err; }
const std::vector<log_entry>& system_log_entries() { return the_machine().log; }

void set_program(program run) { the_machine().run = std::move(run); }

void run_exit_list() {
    std::vector<exit_function>& list = the_machine().exit_list;
    while (!list.empty()) {
        // Copied and popped before the call, so a function that registers another changes the list
        // safely, and the new one runs next.
        const exit_function fn = list.back();
        list.pop_back();
        fn();
    }
}

// The count made so far stays: after two writes, number 3 fails the next one.
void fail(call kind, int number, std::size_t bytes) {
    planted& fault = the_machine().faults[static_cast<int>(kind)];
    fault.number = number;
    fault.bytes = bytes;
}

int calls(call kind) { return the_machine().faults[static_cast<int>(kind)].made; }

}  // namespace dos::fake
