// cadensav-metrics: the scheduler's logs and the front end's metrics files
// of this host, in one file for node_exporter's textfile collector.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cadensav-metrics/collect.hpp"
#include "cadensav-metrics/config.hpp"
#include "cadensav-metrics/exposition.hpp"
#include "cadensav-metrics/report.hpp"
#include "fprot/host.hpp"

namespace {

namespace host = fprot::host;

constexpr std::string_view default_output = "/var/lib/prometheus/node-exporter";
constexpr std::string_view output_name = "cadensav.prom";
// A file of exactly 65536 bytes is still accepted; one of 65537 is refused.
constexpr std::size_t max_config_bytes = 64 * 1024;
// 1 stands for supplementary groups that could not be dropped or output that could not be written,
// 2 for a command line or configuration that cannot be used.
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
    const fprot::result<host::open_file> file = host::open_path(o.config);
    if (!file) {
        if (file.is(fprot::failure::kind::absent) && !o.config_given) return std::string(metrics::default_config_text);
        metrics::report_error(o.config + ": " + file.why());
        return std::nullopt;
    }
    fprot::result<std::string> text = host::read_whole(file->fd, max_config_bytes);
    if (!text) {
        metrics::report_error(o.config + ": " + text.why());
        return std::nullopt;
    }
    if (text->size() > max_config_bytes) {
        metrics::report_error(o.config + ": larger than a configuration is");
        return std::nullopt;
    }
    return std::move(text.value());
}

// The file anew in the output folder, whole: a scrape sees the old one or the new one.
fprot::result<void> write_output(const std::string& folder, const std::string& text) {
    const fprot::result<host::folder> out = host::open_folder(folder);
    if (!out) return fprot::failed(folder + ": " + out.why());
    const fprot::result<void> written = host::write_anew(out.value(), {output_name, {}, 0644}, text);
    if (!written) return fprot::failed(folder + "/" + written.why());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<options> o = parse_arguments(argc, argv);
    if (!o) {
        host::write_error(usage);
        return exit_usage;
    }
    if (o->help) {
        host::write_output(usage);
        return 0;
    }
    // The files are read with their owners' identity: root's own groups
    // must not open what those owners could not.
    if (const fprot::result<void> dropped = host::drop_supplementary_groups(); !dropped) {
        metrics::report_error("dropping the supplementary groups: " + dropped.why());
        return exit_unwritten;
    }
    const std::optional<std::string> text = config_text(*o);
    if (!text) return exit_usage;
    const auto configured = metrics::read_config(*text);
    if (const auto* error = std::get_if<metrics::config_error>(&configured)) {
        metrics::report_error(o->config + ":" + std::to_string(error->line) + ": " + error->reason);
        return exit_usage;
    }
    const std::string exposition = metrics::exposition_text(metrics::collect(std::get<metrics::sources>(configured)));
    if (const fprot::result<void> written = write_output(o->output, exposition); !written) {
        metrics::report_error(written.why());
        return exit_unwritten;
    }
    return 0;
}
