#!/usr/bin/env bash
# Resident memory of panelsim and vistell while one serves the other.
#
#   bench/serve_memory.sh [--seconds N] [--every N] [--bin DIR]
#
# Starts panelsim with the demo project on a free loopback port and vistell
# (off screen) connected to it, then prints both programs' VmRSS every
# --every seconds (default 10) for --seconds (default 300), and the growth
# per second of each over the run. Build the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
every=10
bin="$PWD/build/release/bin"
tool=serve_memory
. bench/options.sh
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --seconds) given "$1" $#; seconds=$(whole "$1" "$2" 1) || exit 2; shift 2 ;;
    --every) given "$1" $#; every=$(whole "$1" "$2" 1) || exit 2; shift 2 ;;
    --bin) given "$1" $#; bin=$2; shift 2 ;;
    -*) fail "unknown option $1" ;;
    *) fail "unknown argument $1" ;;
  esac
done
programs_in --bin "$bin" "build the release preset first (scripts/build release)" vistell panelsim cinmake

work=$(mktemp -d "${TMPDIR:-/tmp}/serve-memory.XXXXXX")
sim_pid=""
vistell_pid=""
cleanup() {
  for p in "$vistell_pid" "$sim_pid"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/cinmake" data/demo/demo.txt "$work/demo.cin"
"$bin/panelsim" --project "$work/demo.cin" --password demo --port 0 --search-port 0 \
  --animate 500 >"$work/panelsim.out" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/panelsim.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "serve_memory: panelsim did not start" >&2; exit 1; }

mkdir -p "$work/config"
(cd "$bin" && XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
  exec ./vistell 127.0.0.1 "$port" demo >"$work/vistell.out" 2>&1) &
vistell_pid=$!

rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$1/status" 2>/dev/null || echo 0; }

sleep "$every"   # past the upload and the first screen
start_sim=$(rss "$sim_pid")
start_view=$(rss "$vistell_pid")
printf '%6s %14s %14s\n' seconds panelsim_kB vistell_kB
printf '%6d %14d %14d\n' 0 "$start_sim" "$start_view"
t=0
while [ "$t" -lt "$seconds" ]; do
  sleep "$every"
  t=$((t + every))
  kill -0 "$sim_pid" 2>/dev/null || { echo "serve_memory: panelsim ended" >&2; exit 1; }
  kill -0 "$vistell_pid" 2>/dev/null || { echo "serve_memory: vistell ended" >&2; exit 1; }
  sim=$(rss "$sim_pid")
  view=$(rss "$vistell_pid")
  printf '%6d %14d %14d\n' "$t" "$sim" "$view"
done
awk -v s="$start_sim" -v e="$sim" -v vs="$start_view" -v ve="$view" -v t="$t" \
  'BEGIN { printf "growth: panelsim %.2f kB/s, vistell %.2f kB/s over %d s\n", (e - s) / t, (ve - vs) / t, t }'
