// The engine of fprot/host.hpp on this host: the daemon or the front end's
// own engine process, each call handed to the one chosen.
#include "fprot/posix/engine.hpp"

namespace fprot::host {

// A socket path selects the daemon, its absence the engine process. The engine is built in place
// inside the variant, since engine_process can be neither copied nor moved.
engine_ptr open_engine(const settings& s, const daemon_choice& daemon, on_verdict verdicts) {
    if (daemon.socket_path)
        return engine_ptr(new engine{std::variant<engine_process, daemon_engine>(
            std::in_place_type<daemon_engine>, daemon, s.daemon_timeout_ms, std::move(verdicts))});
    return engine_ptr(new engine{
        std::variant<engine_process, daemon_engine>(std::in_place_type<engine_process>, s, std::move(verdicts))});
}

void engine_closer::operator()(engine* e) const { delete e; }

result<void> start(engine& e) {
    return std::visit([](auto& chosen) { return chosen.start(); }, e.chosen);
}

result<void> submit(engine& e, handle file, std::size_t id) {
    // The capture is by reference so that the descriptor can be moved on into the chosen engine,
    // which holds it from then on.
    return std::visit([&](auto& chosen) { return chosen.submit(std::move(file), id); }, e.chosen);
}

result<void> finish(engine& e) {
    return std::visit([](auto& chosen) { return chosen.finish(); }, e.chosen);
}

std::vector<handed_file> take_unanswered(engine& e) {
    return std::visit([](auto& chosen) { return chosen.take_unanswered(); }, e.chosen);
}

const engine_run& run_of(const engine& e) {
    // The return type is spelled out because a plain lambda would return a copy, leaving this
    // function's reference dangling. The result is valid only while the engine lives.
    return std::visit([](const auto& chosen) -> const engine_run& { return chosen.run(); }, e.chosen);
}

}  // namespace fprot::host
