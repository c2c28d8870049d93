// What the front end and its engine process (fprot-engine) say to each other
// over their socket pair, one message a packet (SOCK_SEQPACKET):
//   to the engine:   the request number (8 bytes), the file's descriptor attached
//   from the engine: the request number, a kind byte, then the detail text
// The first message from the engine is a request number of 0: ready, or not
// (its database could not be loaded, and why). The engine finds the socket
// as descriptor 3 and its temporary folder, open, as descriptor 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fprot::engine_messages {

using request_id = std::uint64_t;

enum kind : char {
    ready = 'R',      // the database is loaded (request 0); detail: its version and build time, in decimal
    not_ready = 'N',  // it is not: the detail says why (request 0)
    described = 'D',  // with --describe, the database unloaded: signatures, version, build time, in decimal
    clean = 'C',
    found = 'F',   // detail: the signature's name
    failed = 'E',  // detail: what went wrong
};

constexpr std::size_t max_reply = 1024;
constexpr int socket_fd = 3;
constexpr int folder_fd = 4;

}  // namespace fprot::engine_messages
