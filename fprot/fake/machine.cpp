// The fake host's tree, clock, handles and planted faults, and the calls
// of fprot/host.hpp that need nothing more.
#include <algorithm>

#include "fprot/fake/state.hpp"

namespace fprot::fake {

// 2030-01-01 00:00:00 UTC.
constexpr std::int64_t start_clock_ns = 1893456000LL * ns_a_second;

// Built on first use and empty until reset runs; system_of needs at least one file system in it,
// so reset has to come before the other calls.
host_state& the_host() {
    static host_state state;
    return state;
}

void reset() {
    host_state& h = the_host();
    // Handle numbers start again at 100, so handles from before should be closed by now: closing
    // one later would close a newer handle of the same number or count as closed twice.
    h = host_state{};
    h.clock_ns = start_clock_ns;
    h.systems.push_back({"/", "ext4", true});
    h.folders = {"/", "/c"};
}

// "/c/a" gives "/c", and "/c" gives "/". The root is its own folder, which is why loops that climb
// or list folders treat it apart.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string joined(const std::string& folder, std::string_view name) {
    return folder + (folder == "/" ? "" : "/") + std::string(name);
}

// Adds the folder and its missing parents, climbing until one is already there. Stopping early is
// right because a folder is entered together with its parents.
void make_folder(const std::string& path) {
    for (std::string at = path; !at.empty() && the_host().folders.insert(at).second; at = folder_of(at))
        if (at == "/") break;
}

namespace {

// Each call takes a fresh inode, even for a name that exists: the name moves to the new node and
// the old one stays for handles still open on it.
std::uint64_t new_node(const std::string& path, file_node node) {
    host_state& h = the_host();
    make_folder(folder_of(path));
    const std::uint64_t inode = h.next_inode++;
    h.inodes[inode] = std::move(node);
    h.names[path] = inode;
    return inode;
}

}  // namespace

void put_file(const std::string& path, std::string bytes, const file_options& options) {
    // Without a given time the file was last changed an hour before the clock, so it doesn't look
    // freshly written.
    const std::int64_t changed = options.changed_ns.value_or(the_host().clock_ns - 3600 * ns_a_second);
    new_node(path, {std::move(bytes), options.mode, options.users_own, false, changed, changed});
}

void rewrite_file(const std::string& path, std::string bytes, std::optional<std::int64_t> changed_ns) {
    file_node* node = node_at(path);
    if (node == nullptr) return;
    // Changed in place: the inode stays, so handles already open see the new bytes, unlike after
    // replace_file.
    node->bytes = std::move(bytes);
    node->mtime_ns = node->ctime_ns = changed_ns.value_or(the_host().clock_ns);
}

void replace_file(const std::string& path, std::string bytes) {
    const file_node* old = node_at(path);
    // A copy of the old node keeps its mode and both times, so after the swap only the inode and
    // the bytes differ.
    file_node node = old != nullptr ? *old : file_node{};
    node.bytes = std::move(bytes);
    new_node(path, std::move(node));
}

void put_link(const std::string& path) { new_node(path, {{}, 0777, true, true, 0, 0}); }

std::optional<std::string> file_bytes(const std::string& path) {
    const file_node* node = node_at(path);
    return node != nullptr ? std::optional(node->bytes) : std::nullopt;
}

std::optional<std::uint32_t> file_mode(const std::string& path) {
    const file_node* node = node_at(path);
    return node != nullptr ? std::optional(node->mode) : std::nullopt;
}

void set_mode(const std::string& path, std::uint32_t mode) {
    if (file_node* node = node_at(path)) node->mode = mode;
}

bool exists(const std::string& path) { return node_at(path) != nullptr || the_host().folders.count(path) != 0; }

void mount(const std::string& mount_point, const std::string& type, bool change_times_trusted) {
    make_folder(mount_point);
    the_host().systems.push_back({mount_point, type, change_times_trusted});
}

void set_clock(std::int64_t ns) { the_host().clock_ns = ns; }
std::int64_t clock() { return the_host().clock_ns; }
void request_termination() { the_host().termination = true; }
void set_terminal(bool terminal) { the_host().terminal = terminal; }
void set_open_room(std::size_t files) { the_host().open_room = files; }

void plant_answer(const std::string& path, answer a, std::string detail) {
    the_host().answers[path] = {a, std::move(detail)};
}
engine_script& script() { return the_host().script; }
const std::vector<std::string>& scanned() { return the_host().scanned; }
int engines_started() { return the_host().engines_started; }

int calls(call kind, std::string_view name) {
    host_state& h = the_host();
    if (name.empty()) return h.made[static_cast<int>(kind)];
    const auto at = h.made_on.find({static_cast<int>(kind), std::string(name)});
    return at == h.made_on.end() ? 0 : at->second;
}

// The number counts from now: after 3 opens, planting number 1 stores 4 and fails the next open.
// With a name, only calls on files of that last name are counted.
void fail(call kind, int number, std::string_view name, std::size_t bytes) {
    the_host().faults.push_back({kind, calls(kind, name) + number, std::string(name), bytes, nullptr});
}

void before(call kind, int number, std::string_view name, std::function<void()> what) {
    the_host().faults.push_back({kind, calls(kind, name) + number, std::string(name), 0, std::move(what)});
}

// Counts the call even when no fault is planted, in the total and under the file's last name. The
// result points into the fault list, so use it before another fault is planted.
const planted_fault* fault_now(call kind, const std::string& path) {
    host_state& h = the_host();
    const int all = ++h.made[static_cast<int>(kind)];
    const std::string name = name_of(path);
    const int on_name = ++h.made_on[{static_cast<int>(kind), name}];
    for (planted_fault& f : h.faults) {
        // A fault without a name is held against the total of its kind, a named one against the
        // count for that name. Counts only rise until a reset, so a fault is due at one call and
        // needs no removal.
        if (f.kind != kind || f.number != (f.name.empty() ? all : on_name) || (!f.name.empty() && f.name != name))
            continue;
        if (!f.before) return &f;
        // The hook is taken out before it runs, and an empty function is left in its place. That
        // one still counts as set; an unset one would turn the entry into a failing fault.
        const std::function<void()> what = std::exchange(f.before, [] {});
        what();
    }
    return nullptr;
}

host::handle open_handle(std::uint64_t inode, const std::string& path) {
    host_state& h = the_host();
    // Numbers aren't used again before a reset, so a second close finds nothing and is noticed.
    const int number = h.next_handle++;
    h.open[number] = {inode, path};
    return host::handle(number);
}

const open_object* object_of(const host::handle& h) {
    const auto at = the_host().open.find(h.get());
    return at == the_host().open.end() ? nullptr : &at->second;
}

file_node* node_of(const host::handle& h) {
    const open_object* object = object_of(h);
    // Null for a closed or empty handle, and below also for a folder's, as inode 0 lies outside
    // the numbers given to files.
    if (object == nullptr) return nullptr;
    const auto at = the_host().inodes.find(object->inode);
    return at == the_host().inodes.end() ? nullptr : &at->second;
}

file_node* node_at(const std::string& path) {
    const auto name = the_host().names.find(path);
    return name == the_host().names.end() ? nullptr : &the_host().inodes[name->second];
}

const file_system& system_of(const std::string& path) {
    // The longest mount point above the path wins, with the first entry, "/" after a reset, as the
    // fallback. The slash added in the comparison keeps a mount on "/c/net" from claiming
    // "/c/nets".
    const file_system* best = &the_host().systems.front();
    for (const file_system& fs : the_host().systems)
        if ((path == fs.mount_point || path.compare(0, fs.mount_point.size() + 1, fs.mount_point + "/") == 0) &&
            fs.mount_point.size() > best->mount_point.size())
            best = &fs;
    return *best;
}

host::file_facts facts_of_node(std::uint64_t inode, const std::string& path) {
    const file_node& node = the_host().inodes[inode];
    // The device number is the file system's position in the list: 0 for the root, 1 for the first
    // mount added.
    const auto fs = static_cast<std::uint64_t>(&system_of(path) - the_host().systems.data());
    return {fs, inode, static_cast<std::int64_t>(node.bytes.size()), node.mtime_ns, node.ctime_ns, !node.link};
}

int open_handles() { return static_cast<int>(the_host().open.size()); }
int closed_twice() { return the_host().closed_twice; }

}  // namespace fprot::fake

namespace fprot::host {

void close_handle(int number) noexcept {
    fake::host_state& h = fake::the_host();
    // A number that isn't open is counted instead of failing, which lets a test check closed_twice
    // at its end.
    if (h.open.erase(number) == 0) ++h.closed_twice;
}

void watch_termination() {}
bool termination_requested() { return fake::the_host().termination; }
std::int64_t now_ns() { return fake::the_host().clock_ns; }
bool output_is_terminal() { return fake::the_host().terminal; }

}  // namespace fprot::host
