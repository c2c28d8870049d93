/*
 * Sorts file systems into classes by their type name and decides from the class and the user's
 * setting whether one is walked. read_walked_classes turns the setting into flags, and
 * why_passed_over holds the class of a type against them, giving either a reason to show or
 * nothing. A type found in no table and outside the FUSE family counts as local, so a new kind of
 * file system is walked until it is listed here.
 */
#include "fprot/file_system_classes.hpp"

#include <algorithm>
#include <iterator>

#include "platform/dos_path.hpp"

namespace fprot {
namespace {

constexpr std::string_view pseudo_types[] = {
    "autofs",    "binder",  "binfmt_misc", "bpf",      "cgroup",     "cgroup2", "configfs", "cpuset",     "debugfs",
    "devfs",     "devpts",  "devtmpfs",    "efivarfs", "functionfs", "fusectl", "gadgetfs", "hugetlbfs",  "mqueue",
    "nfsd",      "nsfs",    "openpromfs",  "pipefs",   "proc",       "pstore",  "resctrl",  "rpc_pipefs", "securityfs",
    "selinuxfs", "smackfs", "sockfs",      "sysfs",    "tracefs",    "usbfs",   "xenfs",
};

// Shares of another machine, the host of a virtual one included.
constexpr std::string_view network_types[] = {
    "9p",  "afs",  "beegfs",   "ceph",   "cifs",  "coda", "davfs", "gpfs",   "lustre",   "ncpfs",
    "nfs", "nfs4", "orangefs", "prl_fs", "pvfs2", "smb3", "smbfs", "vboxsf", "virtiofs",
};

bool listed(std::string_view type, const auto& types) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// "fuse" and its subtypes "fuse.sshfs"; "fuseblk" is another file system.
bool is_family(std::string_view type, std::string_view family) {
    // The length test comes first so that the index stays inside the type: "fuse.sshfs" has its
    // dot at position 4, where "fuseblk" has a "b".
    return type == family ||
           (type.size() > family.size() && type.substr(0, family.size()) == family && type[family.size()] == '.');
}

std::string_view trimmed(std::string_view word) {
    const std::size_t first = word.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return word.substr(first, word.find_last_not_of(" \t") - first + 1);
}

}  // namespace

file_system_class class_of(std::string_view type) {
    if (listed(type, pseudo_types)) return file_system_class::pseudo;
    if (listed(type, network_types)) return file_system_class::network;
    if (is_family(type, "fuse")) return file_system_class::fuse;
    return file_system_class::local;
}

walked_classes_setting read_walked_classes(std::string_view setting) {
    walked_classes_setting s;
    // Runs once even for an empty setting; blank words, as in "network,,fuse", are dropped. The
    // last word ends at the setting's size, and end + 1 then lies past it and stops the loop.
    for (std::size_t at = 0; at <= setting.size();) {
        const std::size_t end = std::min(setting.find(',', at), setting.size());
        const std::string_view word = trimmed(setting.substr(at, end - at));
        at = end + 1;
        const std::string known = dos::path::upper_case(word);
        if (known == "NETWORK")
            s.walked.network = true;
        else if (known == "FUSE")
            s.walked.fuse = true;
        else if (!word.empty())
            s.unknown.emplace_back(word);
    }
    return s;
}

std::optional<std::string> why_passed_over(std::string_view type, walked_classes walked) {
    const std::string named = " (" + std::string(type) + ")";
    switch (class_of(type)) {
        case file_system_class::local:
            return std::nullopt;
        case file_system_class::pseudo:
            return "a pseudo file system" + named;
        case file_system_class::network:
            if (walked.network) return std::nullopt;
            return "a network file system" + named;
        case file_system_class::fuse:
            if (walked.fuse) return std::nullopt;
            return "a FUSE file system" + named;
    }
    return std::nullopt;
}

}  // namespace fprot
