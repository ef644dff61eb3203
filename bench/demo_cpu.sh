#!/usr/bin/env bash
# Processor time of the running mirror: vistell (off screen) connected to
# panelsim with the demo project. First on a still screen (the demo opened on
# its screen 2, no --animate), then on the demo's own opening screen (its
# slogan scrolls every 50 ms), then there with values that change every poll
# (--animate 100, the poll period). Prints each as a percentage of one core
# over --seconds (default 20) after a warm-up of 8 seconds.
#
#   bench/demo_cpu.sh [--seconds N] [--bin DIR]
#
# Build the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
bin="$PWD/build/release/bin"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?}; shift 2 ;;
    --bin) bin=${2:?}; shift 2 ;;
    *) echo "demo_cpu: unknown argument $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/demo-cpu.XXXXXX")
sim_pid=""
vistell_pid=""
stop() {
  for p in "$vistell_pid" "$sim_pid"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  vistell_pid=""
  sim_pid=""
}
cleanup() {
  stop
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/cinmake" data/demo/demo.txt "$work/demo.cin" >/dev/null
sed 's/^DefaultScreen=.*/DefaultScreen=2/' data/demo/demo.txt >"$work/still.txt"
"$bin/cinmake" "$work/still.txt" "$work/still.cin" >/dev/null
ticks=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Percent of one core vistell spends against panelsim serving project $1,
# started with the rest of the arguments.
measure() {
  local project=$1
  shift
  "$bin/panelsim" --project "$project" --password demo --port 0 --search-port 0 "$@" \
    >"$work/panelsim.out" 2>&1 &
  sim_pid=$!
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/panelsim.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "demo_cpu: panelsim did not start" >&2; exit 1; }
  mkdir -p "$work/config"
  (cd "$bin" && XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    exec ./vistell 127.0.0.1 "$port" demo >"$work/vistell.out" 2>&1) &
  vistell_pid=$!
  sleep 8  # past the upload and the first screen
  local start end
  start=$(cpu_ticks "$vistell_pid")
  sleep "$seconds"
  end=$(cpu_ticks "$vistell_pid")
  stop
  awk -v s="$start" -v e="$end" -v hz="$ticks" -v t="$seconds" 'BEGIN { printf "%.2f", (e - s) / hz / t * 100 }'
}

still=$(measure "$work/still.cin")
scrolling=$(measure "$work/demo.cin")
changing=$(measure "$work/demo.cin" --animate 100)
echo "vistell CPU, still screen:                         $still % of one core"
echo "vistell CPU, opening screen (scrolling slogan):    $scrolling % of one core"
echo "vistell CPU, there with values changing each poll: $changing % of one core"
