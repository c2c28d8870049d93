// The fake host's state, shared by its files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fprot/fake/fake.hpp"
#include "fprot/host.hpp"

namespace fprot::host {

// Where the fake's walk found a file.
struct walk_place {
    std::string folder;
};

}  // namespace fprot::host

namespace fprot::fake {

struct file_node {
    std::string bytes;
    std::uint32_t mode = 0644;
    bool users_own = true;
    bool link = false;
    std::int64_t mtime_ns = 0, ctime_ns = 0;
};

struct file_system {
    std::string mount_point;
    std::string type;
    bool trusted = true;
};

struct open_object {
    std::uint64_t inode = 0;  // 0: a folder
    std::string path;
};

struct planted_fault {
    call kind;
    int number;  // counted from when it was planted
    std::string name;
    std::size_t bytes = 0;
    std::function<void()> before;  // set: runs before the call instead of failing it
};

inline constexpr int call_kinds = static_cast<int>(call::rename) + 1;

struct host_state {
    std::map<std::string, std::uint64_t> names;  // a file's host path: its inode
    std::map<std::uint64_t, file_node> inodes;
    std::set<std::string> folders;
    std::vector<file_system> systems;
    std::map<int, open_object> open;
    int next_handle = 100;
    std::uint64_t next_inode = 10;
    int closed_twice = 0;
    std::int64_t clock_ns = 0;
    bool termination = false;
    bool terminal = false;
    std::optional<std::size_t> open_room;
    std::map<std::string, std::pair<answer, std::string>> answers;
    engine_script script;
    std::vector<std::string> scanned;
    int engines_started = 0;
    std::vector<planted_fault> faults;
    std::array<int, call_kinds> made{};
    std::map<std::pair<int, std::string>, int> made_on;  // by kind and name
};

host_state& the_host();

// The folder and last name of a host path.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);
std::string joined(const std::string& folder, std::string_view name);

// Counts a call of the kind on a file of that path; the fault planted for it,
// if any (a `before` one has run already and plants nothing).
const planted_fault* fault_now(call kind, const std::string& path);
inline bool fails_now(call kind, const std::string& path) { return fault_now(kind, path) != nullptr; }

// A handle of an open object.
host::handle open_handle(std::uint64_t inode, const std::string& path);
const open_object* object_of(const host::handle& h);
file_node* node_of(const host::handle& h);
file_node* node_at(const std::string& path);

// The file system a host path lies on.
const file_system& system_of(const std::string& path);
host::file_facts facts_of_node(std::uint64_t inode, const std::string& path);

}  // namespace fprot::fake
