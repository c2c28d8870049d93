#!/usr/bin/env bash
# The metrics end to end with the real components: node_exporter (textfile
# collector only) and a Prometheus server of the test's own, scraping and
# evaluating the alert rules every second, both on 127.0.0.1 and stopped by
# their pids. A clean scan, one that finds the marker, one with a damaged
# database, through the scheduler and the front end; after each,
# cadensav-metrics, and Prometheus's HTTP API must show the series and the
# alerts firing and clearing as the rules say.
#   prometheus_e2e_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
source_dir=$(realpath "$2")
tests_dir=$source_dir/tests
source "$tests_dir/checks.sh"
for tool in prometheus prometheus-node-exporter curl python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool (scripts/test installs it)"; exit 77; }
done

scratch=$(mktemp -d /tmp/cadensav-prometheus.XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
exporter_port=$(free_port)
server_port=$(free_port)
textfile=$scratch/textfile
mkdir -p "$textfile" "$scratch/data" "$scratch/c" "$scratch/db" "$scratch/cache"

prometheus-node-exporter --web.listen-address="127.0.0.1:$exporter_port" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$textfile" >"$scratch/exporter.log" 2>&1 &
pids+=($!)
cat >"$scratch/prometheus.yml" <<CONF
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $source_dir/packaging/prometheus/cadensav.rules.yml
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ['127.0.0.1:$exporter_port']
CONF
prometheus --config.file="$scratch/prometheus.yml" --storage.tsdb.path="$scratch/data" \
    --web.listen-address="127.0.0.1:$server_port" >"$scratch/prometheus.log" 2>&1 &
pids+=($!)

api() { curl -sf --get "http://127.0.0.1:$server_port/api/v1/$1" ${2:+--data-urlencode "query=$2"}; }
# until CHECK...: runs the check every 0.2 s, at most 150 times.
until_true() {
    local i
    for i in $(seq 150); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
# The value of the one series a query gives, "" when none.
value_of() { api query "$1" | python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if len(r)==1 else "")'; }
value_is() { [ "$(value_of "$1" 2>/dev/null)" = "$2" ]; }
# Names of the alerts firing now.
firing() { api alerts | python3 -c 'import json,sys; print(" ".join(sorted(a["labels"]["alertname"] for a in json.load(sys.stdin)["data"]["alerts"] if a["state"]=="firing")))'; }
fires() { [[ " $(firing 2>/dev/null) " == *" $1 "* ]]; }
quiet() { [[ " $(firing 2>/dev/null) " != *" $1 "* ]]; }

# The scan: the scheduler on drive C: with the front end beside it, a
# signature file of the test's as the database.
cp "$bin/F-PROT" "$bin/fprot-engine" "$scratch/c/"
printf 'Cadensav.Metrics.Test:0:*:%s\n' "$(printf 'cadensav metrics marker' | od -An -tx1 | tr -d ' \n')" >"$scratch/db/test.ndb"
echo "nothing here" >"$scratch/c/clean.txt"
scan() {
    status=0
    # The virus panel locks the keyboard for good; its run is ended once the
    # front end has ended (the scan is over).
    (cd "$scratch/c" && exec env DOS_DRIVES="C=$scratch/c" FPROT_DATABASE="$1" FPROT_METRICS_DIR="$scratch/cache" \
        "$bin/cadensav" 'C:\F-PROT' /D-0 'C:\' </dev/null >"$scratch/scan.out" 2>&1) &
    local scheduler=$!
    until_true scan_over "$scheduler" || true
    if kill -0 "$scheduler" 2>/dev/null && ! pgrep -P "$scheduler" >/dev/null; then kill "$scheduler"; fi
    wait "$scheduler" || status=$?
    # The front end's own file, as the scan left it.
    promtool check metrics <"$scratch/cache/fprot.prom" && pass ||
        fail "the front end's fprot.prom does not pass promtool: $(cat "$scratch/cache/fprot.prom" 2>&1)"
}
scan_over() { ! kill -0 "$1" 2>/dev/null || { grep -q "F-PROT found\|virus\|Virus" "$scratch/scan.out" && ! pgrep -P "$1" >/dev/null; }; }

printf '%s\n' "$scratch/c/F-PROT.!LG" "$scratch/cache/fprot.prom" >"$scratch/metrics.conf"
publish() {
    "$bin/cadensav-metrics" --config "$scratch/metrics.conf" --output "$textfile" && pass ||
        fail "cadensav-metrics ended with $?"
}

until_true curl -sf "http://127.0.0.1:$server_port/-/ready" >/dev/null && pass || fail "Prometheus never became ready"

# 1. A clean scan: the log is stamped, its series arrive, nothing fires.
scan "$scratch/db" 0
[ "$status" -eq 0 ] && pass || fail "the clean scan ended with $status: $(cat "$scratch/scan.out")"
publish
log_label="{log=\"$scratch/c/F-PROT.!LG\",user=\"root\",state=\"ok\"}"
until_true value_is "cadensav_log_state$log_label" 1 && pass || fail "the log's state never arrived as ok"
until_true value_is 'fprot_scan_errorlevel{target="C:\\",user="root"}' 0 && pass || fail "the front end's errorlevel 0 never arrived"
stamp=$(value_of "cadensav_last_clean_scan_timestamp_seconds{log=\"$scratch/c/F-PROT.!LG\"}")
((stamp > $(date +%s) - 600 && stamp <= $(date +%s))) && pass || fail "the last clean scan's moment '$stamp' is not the scan's"
quiet VirusFound && quiet VirusScannerBroken && pass || fail "alerts fire after a clean scan: $(firing)"
curl -s "http://127.0.0.1:$exporter_port/metrics" | grep -E '^(cadensav|fprot)_' >"$scratch/served.txt" || true
echo "--- served by node_exporter after the clean scan:"
cat "$scratch/served.txt"

# 2. The marker found: VirusFound fires.
printf 'cadensav metrics marker' >"$scratch/c/marker.txt"
scan "$scratch/db" 3
publish
until_true fires VirusFound && pass || fail "VirusFound never fired after the marker was found: $(firing)"
quiet VirusScannerBroken && pass || fail "VirusScannerBroken fires after a finding"
rm "$scratch/c/marker.txt"

# 3. A damaged database: the self-test fails (2), VirusScannerBroken fires,
# and VirusFound clears, the target scanned again.
mkdir -p "$scratch/damaged"
printf 'not a signature\n' >"$scratch/damaged/test.ndb"
scan "$scratch/damaged" 2
[ "$status" -eq 2 ] && pass || fail "the scan with a damaged database ended with $status, not 2: $(cat "$scratch/scan.out")"
publish
until_true fires VirusScannerBroken && pass || fail "VirusScannerBroken never fired: $(firing)"
until_true quiet VirusFound && pass || fail "VirusFound did not clear after the target was scanned again"

# 4. Clean again: VirusScannerBroken clears.
scan "$scratch/db" 0
publish
until_true quiet VirusScannerBroken && pass || fail "VirusScannerBroken did not clear after a clean scan"
until_true value_is 'node_textfile_scrape_error' 0 && pass || fail "node_exporter could not parse the textfile"

report prometheus_e2e
