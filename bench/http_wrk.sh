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
#
#   bench/http_wrk.sh [--seconds N] [--rounds N] [--client-threads N] BIN_DIR|minimal [...]
#
# Build the release preset first (target http_serve_standalone); wrk comes
# with scripts/install-deps.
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
  wrk -t"${client_threads}" -c16 -d"${seconds}s" "http://127.0.0.1:$port/file10k.htm" |
    awk '/^Requests\/sec:/ { print $2 }'
  kill -TERM "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

declare -A figures
for ((r = 0; r < rounds; r++)); do
  for bin in "$@"; do figures[$bin]+="$(measure "$bin") "; done
done
for bin in "$@"; do
  median=$(printf '%s\n' ${figures[$bin]} | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  echo "$bin: requests/s ${figures[$bin]}(median $median)"
done
