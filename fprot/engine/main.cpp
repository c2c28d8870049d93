// fprot-engine: the front end's own engine process. It loads ClamAV's
// database once, after giving up root, and scans the files the front end
// hands it open, on several threads, answering each by its request number.
// It ends when the front end closes its end of the socket, and with it.
#include <clamav.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fprot/engine/database.hpp"
#include "fprot/engine/description.hpp"
#include "fprot/engine/file_scan.hpp"
#include "fprot/engine/memory_bound.hpp"
#include "fprot/engine/options.hpp"
#include "fprot/engine/privileges.hpp"
#include "fprot/handle.hpp"
#include "fprot/posix/engine_messages.hpp"

namespace {

namespace messages = fprot::engine_messages;
using messages::socket_fd;

void reply(messages::request_id id, char kind, const std::string& detail) {
    char packet[messages::max_reply];
    std::memcpy(packet, &id, sizeof id);
    packet[sizeof id] = kind;
    const std::size_t length = std::min(detail.size(), sizeof packet - sizeof id - 1);
    std::memcpy(packet + sizeof id + 1, detail.data(), length);
    ::send(socket_fd, packet, sizeof id + 1 + length, MSG_NOSIGNAL);
}

// One request: its number, and the descriptor that came with it (none when
// none did). False once the front end is gone.
bool next_request(messages::request_id& id, fprot::host::handle& file) {
    iovec data{&id, sizeof id};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(socket_fd, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
    if (n <= 0) return false;
    file.reset();
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h))
        if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(h), sizeof fd);
            file.reset(fd);
        }
    // A request of another length is none: what came with it is not scanned.
    if (n != static_cast<ssize_t>(sizeof id)) file.reset();
    return true;
}

void scan_requests(const cl_engine* engine) {
    cl_scan_options options{};
    options.general = CL_SCAN_GENERAL_HEURISTICS;
    options.parse = ~0u;
    // A limit that stops the scan is an alert, never a silent pass.
    options.heuristic = CL_SCAN_HEURISTIC_EXCEEDS_MAX;
    messages::request_id id;
    fprot::host::handle file;
    while (next_request(id, file)) {
        if (!file) {
            reply(id, messages::failed, "no file came with the request");
            continue;
        }
        const fprot::engine::file_answer answer = fprot::engine::scan_file(file.get(), engine, options);
        file.reset();
        reply(id, answer.kind, answer.detail);
    }
}

// The database's signatures, version and build time, without loading it.
int describe(const std::string& name) {
    const fprot::result<fprot::engine::description> d = fprot::engine::describe_database(name);
    if (!d) {
        reply(0, messages::not_ready, d.why());
        return 2;
    }
    reply(0, messages::described,
          std::to_string(d->signatures) + " " + std::to_string(d->version) + " " + std::to_string(d->built));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    const auto options = fprot::engine::read_options(argc, argv);
    if (!options) {
        reply(0, messages::not_ready, "the engine was started with words it does not know");
        return 2;
    }
    // A description unpacks nothing, and needs no temporary folder.
    struct stat folder;
    if (!options->describe && (::fstat(messages::folder_fd, &folder) != 0 || !S_ISDIR(folder.st_mode))) {
        reply(0, messages::not_ready, "no temporary folder came with the engine");
        return 2;
    }
    const fprot::result<std::string> entered = fprot::engine::enter_database_folder(options->database);
    const fprot::result<void> dropped = entered ? fprot::engine::drop_privileges() : entered.fault();
    if (::getppid() != parent) return 2;
    if (!dropped) {
        reply(0, messages::not_ready, dropped.why());
        return 2;
    }
    const std::string& name = entered.value();
    if (options->describe) return describe(name);
    const fprot::result<cl_engine*> loaded =
        fprot::engine::load_engine(name, fprot::engine::database_path(options->database),
                                   {options->max_filesize, options->max_scansize, options->max_recursion,
                                    options->max_files, options->max_scantime});
    if (!loaded) {
        reply(0, messages::not_ready, loaded.why());
        return 2;
    }
    const cl_engine* engine = loaded.value();
    if (const fprot::result<long long> bounded =
            fprot::engine::bound_memory(options->max_memory, options->threads, options->max_filesize);
        !bounded) {
        reply(0, messages::not_ready, bounded.why());
        return 2;
    }
    // The database's version and build time, as the engine counts them (0 for
    // a database that carries none), for the front end's metrics.
    int error = 0;
    const long long version = cl_engine_get_num(engine, CL_ENGINE_DB_VERSION, &error);
    const long long built = cl_engine_get_num(engine, CL_ENGINE_DB_TIME, &error);
    reply(0, messages::ready, std::to_string(version) + " " + std::to_string(built));
    std::vector<std::thread> threads;
    for (long long i = 1; i < options->threads; ++i) threads.emplace_back(scan_requests, engine);
    scan_requests(engine);
    for (std::thread& t : threads) t.join();
    return 0;
}
