#!/usr/bin/env bash
# Processor time of the running mirror: vistell (off screen) connected to
# panelsim with the demo project. First on a still screen (the demo opened on
# its screen 2, no --animate), then on the demo's own opening screen (its
# slogan scrolls every 50 ms), then there with values that change every poll
# (--animate 100, the poll period), then on the trend screen with its values
# changing. Prints each as a percentage of one core over --seconds (default
# 20) after a warm-up of 8 seconds, and as a multiple of a reference timed
# the same way over the same seconds: a fixed busy loop run every 50 ms (as
# often as the slogan moves). A processor whose clock slows when the machine
# is idle makes the same work take a larger share of a quiet machine's core
# than of a busy one's; the reference slows with it, so the multiple holds
# where the share cannot. With it, the frames vistell showed a second
# and its processor time per frame. Each also splits that time by thread:
# the link threads (Pooling and Processing: the panel's requests the screen
# needs, and the refresh of the elements from their answers) a second, and
# the Drawing and window threads a frame. Then what rendering the opening
# and the trend screen and presenting the whole frame costs in the same
# process (session_frame_bench), and the running program's time per frame
# over it: all of it, and its Drawing and window threads'.
#
#   bench/demo_cpu.sh [--seconds N] [--bin DIR] [--bench-bin DIR]
#
# --bin holds vistell, panelsim and cinmake: by default build/demo/bin, the
# optimised build with the test control, through which the script counts the
# frames vistell shows (one look at a file every 100 ms; without the control
# the frame figures read "?"); build/release/bin when there is no demo build.
# --bench-bin holds session_frame_bench (build/release/bin by default). Build
# the demo and release presets first.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
bin="$PWD/build/demo/bin"
[ -x "$bin/vistell" ] || bin="$PWD/build/release/bin"
bench_bin="$PWD/build/release/bin"
tool=demo_cpu
. bench/options.sh
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --seconds) given "$1" $#; seconds=$(whole "$1" "$2" 1) || exit 2; shift 2 ;;
    --bin) given "$1" $#; bin=$2; shift 2 ;;
    --bench-bin) given "$1" $#; bench_bin=$2; shift 2 ;;
    -*) fail "unknown option $1" ;;
    *) fail "unknown argument $1" ;;
  esac
done
programs_in --bin "$bin" "build the demo preset first (scripts/build demo)" vistell panelsim cinmake

work=$(mktemp -d "${TMPDIR:-/tmp}/demo-cpu.XXXXXX")
sim_pid=""
vistell_pid=""
reference_pid=""
stop() {
  for p in "$vistell_pid" "$sim_pid" "$reference_pid"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  vistell_pid=""
  sim_pid=""
  reference_pid=""
}
cleanup() {
  stop
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/cinmake" data/demo/demo.txt "$work/demo.cin" >/dev/null
sed 's/^DefaultScreen=.*/DefaultScreen=2/' data/demo/demo.txt >"$work/still.txt"
"$bin/cinmake" "$work/still.txt" "$work/still.cin" >/dev/null
sed 's/^DefaultScreen=.*/DefaultScreen=6/' data/demo/demo.txt >"$work/trend.txt"
"$bin/cinmake" "$work/trend.txt" "$work/trend.cin" >/dev/null

# Nanoseconds each thread of process $1 has run, as "TID NAME NS" lines: the
# scheduler's own count, finer than the clock ticks of /proc/PID/stat. The
# session names its threads (Pooling, Processing, Drawing); the window's is
# the process's first.
thread_ns() {
  local task
  for task in /proc/"$1"/task/*; do
    [ -r "$task/schedstat" ] || continue
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" "$(awk '{ print $1 }' "$task/schedstat" 2>/dev/null)"
  done
}

# The frames vistell has shown, through its test control; "?" without one.
frames_shown() {
  local control="$work/control"
  rm -f "$control/reply"
  echo status >"$control/cmd.tmp"
  mv "$control/cmd.tmp" "$control/cmd"
  for _ in $(seq 50); do
    if [ -s "$control/reply" ]; then
      sed -n 's/^session [0-9]* frames \([0-9]*\).*/\1/p' "$control/reply"
      return
    fi
    sleep 0.1
  done
  rm -f "$control/cmd"
  echo "?"
}

# "CPU FRAMES" of vistell against panelsim serving project $1, started with
# the rest of the arguments: percent of one core, and frames shown.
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
  rm -rf "$work/control"
  mkdir -p "$work/config" "$work/control"
  (cd "$bin" && XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen VISTELL_TEST_CONTROL="$work/control" \
    exec ./vistell 127.0.0.1 "$port" demo >"$work/vistell.out" 2>&1) &
  vistell_pid=$!
  sleep 8  # past the upload and the first screen
  kill -0 "$vistell_pid" 2>/dev/null || { echo "demo_cpu: vistell ended:" >&2; cat "$work/vistell.out" >&2; exit 1; }
  # The reference: the same fixed work each 50 ms, beside vistell.
  python3 -c '
import time
while True:
    for _ in range(20000):
        pass
    time.sleep(0.05)
' </dev/null &
  reference_pid=$!
  sleep 1
  local first last
  first=$(frames_shown)
  thread_ns "$vistell_pid" >"$work/threads.start"
  thread_ns "$reference_pid" >"$work/reference.start"
  sleep "$seconds"
  thread_ns "$vistell_pid" >"$work/threads.end"
  thread_ns "$reference_pid" >"$work/reference.end"
  last=$(frames_shown)
  # stop clears vistell_pid; the breakdown tells the window's thread by it.
  local pid=$vistell_pid
  stop
  local frames="?"
  [ "$first" != "?" ] && [ "$last" != "?" ] && frames=$((last - first))
  # Percent of one core in all, then the Drawing thread, the window's thread
  # and the link threads (Pooling and Processing), each in ms over the run.
  awk -v t="$seconds" -v pid="$pid" '
    NR == FNR { was[$1] = $3; next }
    {
      ns = $3 - was[$1]
      all += ns
      if ($2 == "Drawing") draw += ns
      else if ($1 == pid) window += ns
      else if ($2 == "Pooling" || $2 == "Processing") link += ns
    }
    END { printf "%.2f %.1f %.1f %.1f", all / 1e9 / t * 100, draw / 1e6, window / 1e6, link / 1e6 }
  ' "$work/threads.start" "$work/threads.end"
  # The reference's processor time over the same seconds, in ms.
  awk 'NR == FNR { was[$1] = $3; next } { ns += $3 - was[$1] } END { printf " %.1f", ns / 1e6 }' \
    "$work/reference.start" "$work/reference.end"
  echo " $frames"
}

# "PERCENT (MULTIPLE of the reference) FRAMES/s MS/frame" from measure's
# "CPU DRAW WINDOW LINK REFERENCE FRAMES", then the link threads' share, and
# the Drawing and window threads' time a frame.
figures() {
  awk -v t="$seconds" '{
    share = sprintf("%5.2f %% of one core (%5.2fx the reference)", $1, ($5 > 0 ? $1 / 100 * t * 1000 / $5 : 0))
    link = sprintf("link threads %.2f ms/s", $4 / t)
    if ($6 == "?" || $6 == 0) { printf "%s, %s frames/s; %s", share, ($6 == "?" ? "?" : "0"), link; exit }
    printf "%s, %5.1f frames/s, %.3f ms a frame; %s, drawing + window %.3f ms a frame",
      share, $6 / t, $1 / 100 * t / $6 * 1000, link, ($2 + $3) / $6
  }' <<<"$1"
}

still=$(measure "$work/still.cin")
scrolling=$(measure "$work/demo.cin")
changing=$(measure "$work/demo.cin" --animate 100)
trend=$(measure "$work/trend.cin" --animate 100)
echo "vistell, still screen:                         $(figures "$still")"
echo "vistell, opening screen (scrolling slogan):    $(figures "$scrolling")"
echo "vistell, there with values changing each poll: $(figures "$changing")"
echo "vistell, trend screen, values changing:        $(figures "$trend")"

if [ -x "$bench_bin/session_frame_bench" ]; then
  # Microseconds of one render and whole present, per screen. A run that
  # failed, or a figure it did not give, is said and no figure made of it.
  "$bench_bin/session_frame_bench" --benchmark_format=csv >"$work/bench.csv" 2>"$work/bench.err" || {
    echo "demo_cpu: $bench_bin/session_frame_bench failed: $(tail -n 1 "$work/bench.err")" >&2
    exit 1
  }
  in_process() {
    local ms
    ms=$(awk -F, -v s="\"$1\"" '$1 == s && $4 + 0 > 0 { print $4 / 1000 }' "$work/bench.csv")
    [ -n "$ms" ] || { echo "demo_cpu: session_frame_bench gave no time for $1" >&2; return 1; }
    echo "$ms"
  }
  opening_ms=$(in_process BM_SessionFrame/4) || exit 1
  trend_ms=$(in_process BM_SessionFrame/6) || exit 1
  # The same frames one each 100 ms, as the program draws them.
  opening_paced_ms=$(in_process BM_SessionFramePaced/4/iterations:100) || exit 1
  trend_paced_ms=$(in_process BM_SessionFramePaced/6/iterations:100) || exit 1
  # vistell's whole time a frame, then its Drawing and window threads' time
  # a frame, over the in-process figure.
  ratio() {
    awk -v t="$seconds" -v m="$2" '{
      if ($6 == "?" || $6 == 0 || m == "") { print "?x (drawing + window ?x)"; exit }
      printf "%.2fx (drawing + window %.2fx)", $1 / 100 * t / $6 * 1000 / m, ($2 + $3) / $6 / m
    }' <<<"$1"
  }
  echo "in process, render + whole present, opening screen: $opening_ms ms a frame;" \
    "vistell's time a frame: $(ratio "$scrolling" "$opening_ms"); with values changing: $(ratio "$changing" "$opening_ms")"
  echo "in process, render + whole present, trend screen:   $trend_ms ms a frame;" \
    "vistell's time a frame: $(ratio "$trend" "$trend_ms")"
  echo "the same, one frame each 100 ms, opening screen:    $opening_paced_ms ms a frame;" \
    "vistell's time a frame: $(ratio "$scrolling" "$opening_paced_ms"); with values changing: $(ratio "$changing" "$opening_paced_ms")"
  echo "the same, one frame each 100 ms, trend screen:      $trend_paced_ms ms a frame;" \
    "vistell's time a frame: $(ratio "$trend" "$trend_paced_ms")"
else
  echo "demo_cpu: no $bench_bin/session_frame_bench (release preset): no in-process figures" >&2
fi
