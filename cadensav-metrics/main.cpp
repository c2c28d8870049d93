// cadensav-metrics: the scheduler's logs and the front end's metrics files
// of this host, in one file for node_exporter's textfile collector.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cadensav-metrics/config.hpp"
#include "cadensav-metrics/exposition.hpp"
#include "cadensav-metrics/host/collect.hpp"
#include "cadensav-metrics/host/output_file.hpp"
#include "cadensav-metrics/host/report.hpp"
#include "platform/posix/owned_fd.hpp"

namespace {

constexpr std::string_view default_output = "/var/lib/prometheus/node-exporter";
constexpr std::string_view output_name = "cadensav.prom";
constexpr std::size_t max_config_bytes = 64 * 1024;
constexpr int exit_unwritten = 1;
constexpr int exit_usage = 2;

constexpr std::string_view usage =
    "usage: cadensav-metrics [--config FILE] [--output DIR] [--help]\n"
    "Writes the state of the virus-scan logs to DIR/cadensav.prom\n"
    "(default DIR /var/lib/prometheus/node-exporter, FILE /etc/cadensav/metrics.conf).\n";

struct options {
    std::string config{metrics::default_config_path};
    bool config_given = false;
    std::string output{default_output};
    bool help = false;
};

void write_out(int fd, std::string_view text) { (void)!::write(fd, text.data(), text.size()); }

std::optional<options> parse_arguments(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--help") {
            o.help = true;
        } else if ((word == "--config" || word == "--output") && i + 1 < argc) {
            (word == "--config" ? o.config : o.output) = argv[++i];
            o.config_given = o.config_given || word == "--config";
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// The configuration's text; the built-in one when the default file is not
// there. Nothing (and the reason reported) when it cannot be read.
std::optional<std::string> config_text(const options& o) {
    const dos::host::owned_fd fd(::open(o.config.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT && !o.config_given) return std::string(metrics::default_config_text);
        metrics::host::report_error(o.config + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::string text(max_config_bytes + 1, '\0');
    std::size_t got = 0;
    for (ssize_t n; got < text.size() && (n = ::read(fd.get(), text.data() + got, text.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            metrics::host::report_error(o.config + ": " + std::strerror(errno));
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > max_config_bytes) {
        metrics::host::report_error(o.config + ": larger than a configuration is");
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<options> o = parse_arguments(argc, argv);
    if (!o) {
        write_out(STDERR_FILENO, usage);
        return exit_usage;
    }
    if (o->help) {
        write_out(STDOUT_FILENO, usage);
        return 0;
    }
    // The files are read with their owners' identity: root's own groups
    // must not open what those owners could not.
    if (::geteuid() == 0 && ::setgroups(0, nullptr) != 0) {
        metrics::host::report_error(std::string("dropping the supplementary groups: ") + std::strerror(errno));
        return exit_unwritten;
    }
    const std::optional<std::string> text = config_text(*o);
    if (!text) return exit_usage;
    const auto configured = metrics::read_config(*text);
    if (const auto* error = std::get_if<metrics::config_error>(&configured)) {
        metrics::host::report_error(o->config + ":" + std::to_string(error->line) + ": " + error->reason);
        return exit_usage;
    }
    const std::string exposition =
        metrics::exposition_text(metrics::host::collect(std::get<metrics::sources>(configured)));
    const std::string failure = metrics::host::write_whole(o->output, output_name, exposition);
    if (!failure.empty()) {
        metrics::host::report_error(failure);
        return exit_unwritten;
    }
    return 0;
}
