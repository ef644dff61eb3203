#!/usr/bin/env bash
# Requests per second of the web server under wrk, a load client in its own
# process, so that the client's cost is not taken from the server's process:
# a 10 KB file, a fresh connection per request (the server closes after
# each answer), 16 connections on 2 client threads (--client-threads: more,
# when two threads of wrk cannot keep the server busy). Each server named on the
# command line is started in turn from its own build's bin folder, measured
# --rounds times (alternating) for --seconds each; medians are printed.
# "minimal" in the list stands for the ceiling: an accept-read-send-close
# loop with a ready 10 KB answer (this checkout's release build runs it).
# Beside each figure: the server's processor time per request (user and
# system, in microseconds, from /proc), which a busy machine disturbs less
# than the rate: when the rate drops but the time per request does not, the
# client (or a neighbour) was short of processor, not the server.
#
#   bench/http_wrk.sh [--seconds N] [--rounds N] [--client-threads N] BIN_DIR|minimal [...]
#
# Build the release preset first (target http_serve_standalone); wrk comes
# with scripts/install-deps.
#
# Method, for a comparison with an older server: check the older commit out
# in a worktree of its own (git worktree add DIR COMMIT), copy
# bench/http_serve_standalone.cpp and bench/minimal_http_server.h into it,
# add the target as bench/CMakeLists.txt here does, build only that target
# in its release preset, and name both bin folders and "minimal" in one run,
# so that every round measures all of them under the same load. On a shared
# machine take at least 3 rounds and compare medians; with --client-threads 2
# the client itself is the limit near 30,000 requests per second.
# System calls per request, every thread of the server counted: start the
# server by hand, load it with wrk as above and count alongside with
# `perf stat -e raw_syscalls:sys_enter -p PID -- sleep N`, divided by the
# requests wrk made in those seconds; bench/http_serve_bench gives the 99th
# percentile at 64 clients.
set -euo pipefail
seconds=5
rounds=3
client_threads=2
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?}; shift 2 ;;
    --client-threads) client_threads=${2:?}; shift 2 ;;
    --rounds) rounds=${2:?}; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || set -- "$(cd "$(dirname "$0")/.." && pwd)/build/release/bin"
command -v wrk >/dev/null || { echo "http_wrk: wrk is missing (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/http-wrk.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/public"
head -c 10240 /dev/zero | tr '\0' x >"$work/public/file10k.htm"

own_bin="$(cd "$(dirname "$0")/.." && pwd)/build/release/bin"

# Requests per second of the server in bin folder $1 (or the minimal loop).
measure() {
  if [ "$1" = minimal ]; then
    "$own_bin/http_serve_standalone" --minimal >"$work/server.out" 2>&1 &
  else
    "$1/http_serve_standalone" "$work" >"$work/server.out" 2>&1 &
  fi
  server_pid=$!
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening \([0-9]*\)$/\1/p' "$work/server.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "http_wrk: the server in $1 did not start" >&2; exit 1; }
  local before after
  before=$(awk '{ print $14 + $15 }' "/proc/$server_pid/stat")
  wrk -t"${client_threads}" -c16 -d"${seconds}s" "http://127.0.0.1:$port/file10k.htm" >"$work/wrk.out"
  after=$(awk '{ print $14 + $15 }' "/proc/$server_pid/stat")
  # The rate, and the server's clock ticks per request in microseconds.
  awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" '
    /requests in/ { count = $1 }
    /^Requests\/sec:/ { rate = $2 }
    END { printf "%s/%.1f\n", rate, (count > 0 ? ticks * 1e6 / hz / count : 0) }' "$work/wrk.out"
  kill -TERM "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

declare -A figures
for ((r = 0; r < rounds; r++)); do
  for bin in "$@"; do figures[$bin]+="$(measure "$bin") "; done
done
# Each figure is "rate/us": requests per second and server microseconds per request.
median_of() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
for bin in "$@"; do
  rate=$(printf '%s\n' ${figures[$bin]} | cut -d/ -f1 | median_of)
  cpu=$(printf '%s\n' ${figures[$bin]} | cut -d/ -f2 | median_of)
  echo "$bin: requests/s / server us per request ${figures[$bin]}(median $rate/s, $cpu us)"
done
