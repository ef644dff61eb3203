#!/usr/bin/env bash
# Requests per second and 99th-percentile latency of the web server under
# wrk, a load client in its own process, so that the client's cost is not
# taken from the server's process: a 10 KB file, a fresh connection per
# request (the server closes after each answer; wrk sends no close header of
# its own), at 1, 4, 16 and 64 connections. Each server named on the command
# line is started in turn, measured --rounds times (alternating, each round
# beginning with another server, so a busy neighbour disturbs them alike)
# for --seconds each; medians are printed with every round's rate and p99,
# and the load average before and after. Under each connection count: every
# build's rate as a multiple of the minimal loop's, and its p99 beside
# lighttpd's with their ratio (below 1: a shorter tail than lighttpd's). On
# a busy machine one round's p99 swings several-fold: take 5 rounds or more.
#
#   bench/http_wrk.sh [--seconds N] [--rounds N] [--connections "1 4 16 64"]
#                     [--idle "0 1000 3000 10000"] [--client-threads N]
#                     [--server-cpus LIST] [--client-cpus LIST] [SERVER ...]
#
# --idle runs every measurement again while that many other connections are
# held open without sending a byte (default "0": none), by a client process
# of their own on wrk's processors, opened before wrk starts. Each server
# then has to keep them beside its busy ones, which shows whether its cost
# per request grows with the connections it holds. This server closes a
# connection that brought no request within 10 s, so the held ones are
# opened afresh for every run and the run must end within that time:
# opening 10,000 takes a few seconds on a busy machine, so take --seconds 4
# or less there; "idle lost" counts the held connections a server closed
# before wrk ended (the most of any round). The open-files limit is raised for the servers and the
# holder as far as the hard limit allows (as root: as far as needed); under
# each count a line gives every build's processor time per request as a
# multiple of lighttpd's.
#
# SERVER is a bin folder holding http_serve_standalone (a build of this
# server), "minimal" or "lighttpd". Without any: this checkout's release
# build, "minimal" and, when it is installed, "lighttpd".
# - "minimal" is the floor every figure is compared with: an
#   accept-read-send-close loop with a ready 10 KB answer (this checkout's
#   release build runs it).
# - "lighttpd" serves the same file with keep-alive off, so it too answers
#   every request on a connection of its own. Without lighttpd on the PATH
#   it is left out with a note.
#
# The server and wrk are pinned (taskset) to processors of their own, so that
# neither takes the other's and every server gets the same ones: by default
# the server the last two processors, wrk the others (--server-cpus and
# --client-cpus take taskset lists; "" leaves that side unpinned). Machines
# with fewer than four processors run unpinned.
#
# wrk runs with one thread per connection up to --client-threads (default:
# half the processors, at least 2). Its own processor time is taken beside
# every run: when its threads were busy nearly all the time, wrk and not the
# server set the rate, and the line says so (raise --client-threads, or free
# processors). Beside each rate: the server's processor time per request
# (user and system, in microseconds, from /proc), which a busy machine
# disturbs less than the rate: when the rate drops but the time per request
# does not, the client (or a neighbour) was short of processor, not the
# server. "errors" counts wrk's socket errors and answers other than 2xx/3xx
# (a server that promised keep-alive and closed shows up here).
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
# machine take at least 3 rounds and compare medians.
# System calls per request, every thread of the server counted: start the
# server by hand, load it with wrk as above and count alongside with
# `perf stat -e raw_syscalls:sys_enter -p PID -- sleep N`, divided by the
# requests wrk made in those seconds.
set -euo pipefail
seconds=5
rounds=3
connections="1 4 16 64"
idle_counts="0"
processors=$(getconf _NPROCESSORS_ONLN)
client_threads=$((processors / 2 > 2 ? processors / 2 : 2))
server_cpus=""
client_cpus=""
if [ "$processors" -ge 4 ]; then
  server_cpus="$((processors - 2)),$((processors - 1))"
  client_cpus="0-$((processors - 3))"
fi
tool=http_wrk
. "$(dirname "$0")/options.sh"
# A taskset list of processors this machine has, or "" for none.
cpus() {
  [ -z "$2" ] && return 0
  [[ "$2" =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] || fail "$1 takes a processor list such as 0-3,6, not \"$2\""
  taskset -c "$2" true 2>/dev/null || fail "$1 $2: this machine has processors 0-$((processors - 1))"
  echo "$2"
}
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --seconds) given "$1" $#; seconds=$(whole "$1" "$2" 1) || exit 2; shift 2 ;;
    --client-threads) given "$1" $#; client_threads=$(whole "$1" "$2" 1) || exit 2; shift 2 ;;
    --connections) given "$1" $#; connections=$(wholes "$1" "$2" 1) || exit 2; shift 2 ;;
    --idle) given "$1" $#; idle_counts=$(wholes "$1" "$2" 0) || exit 2; shift 2 ;;
    --server-cpus) given "$1" $#; server_cpus=$(cpus "$1" "$2") || exit 2; shift 2 ;;
    --client-cpus) given "$1" $#; client_cpus=$(cpus "$1" "$2") || exit 2; shift 2 ;;
    --rounds) given "$1" $#; rounds=$(whole "$1" "$2" 1) || exit 2; shift 2 ;;
    --) shift; break ;;
    -*) fail "unknown option $1" ;;
    *) break ;;
  esac
done
server_pin=()
client_pin=()
[ -z "$server_cpus" ] || server_pin=(taskset -c "$server_cpus")
[ -z "$client_cpus" ] || client_pin=(taskset -c "$client_cpus")
# This checkout's release build: the release preset's, else the one with the
# test control beside it.
checkout="$(cd "$(dirname "$0")/.." && pwd)"
own_bin="$checkout/build/release/bin"
[ -x "$own_bin/http_serve_standalone" ] || [ ! -x "$checkout/build/release-test/bin/http_serve_standalone" ] ||
  own_bin="$checkout/build/release-test/bin"
[ $# -gt 0 ] || set -- "$own_bin" minimal lighttpd
for server in "$@"; do
  case "$server" in
    lighttpd) ;;
    minimal | "$own_bin")
      [ -x "$own_bin/http_serve_standalone" ] || {
        echo "http_wrk: no release build of the server here ($own_bin/http_serve_standalone):" \
          "build it first: cmake --preset release && cmake --build --preset release --target http_serve_standalone" >&2
        exit 1
      } ;;
    *) [ -x "$server/http_serve_standalone" ] ||
      fail "$server is neither a bin folder holding http_serve_standalone nor \"minimal\" or \"lighttpd\"" ;;
  esac
done
command -v wrk >/dev/null || { echo "http_wrk: wrk is missing (scripts/install-deps)" >&2; exit 1; }

# Room for the held connections, a server's own and wrk's, in every process
# started from here; twice over, as lighttpd keeps a connection to half its
# open files.
most_idle=$(printf '%s\n' $idle_counts | sort -n | tail -n 1)
need_files=$((2 * most_idle + 4096))
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt "$need_files" ]; then
  ulimit -n "$need_files" 2>/dev/null || ulimit -n "$(ulimit -Hn)"
fi
files=$(ulimit -n)
[ "$files" != unlimited ] || files=1048576
if [ "$files" -lt $((most_idle + 256)) ]; then
  echo "http_wrk: only $files open files allowed here, too few to hold $most_idle connections" >&2
  exit 1
fi

most_connections=$(printf '%s\n' $connections | sort -n | tail -n 1)
servers=()
for server in "$@"; do
  if [ "$server" = lighttpd ] && ! command -v lighttpd >/dev/null; then
    echo "http_wrk: lighttpd is not installed, so no figure of it is printed beside ours"
    continue
  fi
  if [ "$server" = lighttpd ] && [ "$files" != unlimited ] && [ $((files / 2)) -lt $((most_idle + most_connections + 16)) ]; then
    echo "http_wrk: lighttpd keeps at most half its $files open files as connections, too few for" \
      "$most_idle idle and $most_connections busy ones: its figures there read 0 (hard limit: $(ulimit -Hn))"
  fi
  servers+=("$server")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/http-wrk.XXXXXX")
server_pid=""
holder_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}
stop_holder() {
  if [ -n "$holder_pid" ] && kill -0 "$holder_pid" 2>/dev/null; then
    kill -TERM "$holder_pid" 2>/dev/null || true
    wait "$holder_pid" 2>/dev/null || true
  fi
  holder_pid=""
}
cleanup() {
  stop_holder
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/public"
head -c 10240 /dev/zero | tr '\0' x >"$work/public/file10k.htm"
# lighttpd started by root serves as nobody, who must be able to read the file.
chmod a+rx "$work" "$work/public"
chmod a+r "$work/public/file10k.htm"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts server $1 and sets server_pid and port.
start_server() {
  port=""
  case "$1" in
    lighttpd)
      port=$(free_port)
      {
        echo "server.document-root = \"$work/public\""
        echo "server.bind = \"127.0.0.1\""
        echo "server.port = $port"
        echo "server.max-keep-alive-requests = 0"
        # Every held connection is kept (the default allows 1,024 or so).
        echo "server.max-fds = $files"
        echo "server.max-connections = $((files / 2))"
        echo 'mimetype.assign = (".htm" => "text/html")'
        if [ "$(id -u)" = 0 ]; then
          echo 'server.username = "nobody"'
          echo 'server.groupname = "nogroup"'
        fi
      } >"$work/lighttpd.conf"
      "${server_pin[@]}" lighttpd -D -f "$work/lighttpd.conf" >"$work/server.out" 2>&1 &
      server_pid=$!
      for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.05
      done
      ;;
    *)
      if [ "$1" = minimal ]; then
        "${server_pin[@]}" "$own_bin/http_serve_standalone" --minimal >"$work/server.out" 2>&1 &
      else
        "${server_pin[@]}" "$1/http_serve_standalone" "$work" >"$work/server.out" 2>&1 &
      fi
      server_pid=$!
      for _ in $(seq 100); do
        port=$(sed -n 's/^listening \([0-9]*\)$/\1/p' "$work/server.out")
        [ -n "$port" ] && return 0
        sleep 0.05
      done
      ;;
  esac
  echo "http_wrk: the server $1 did not start:" >&2
  cat "$work/server.out" >&2 || true
  exit 1
}

# Holds $1 connections to the server on $port open without sending, in a
# process of its own (holder_pid), until told to count those the server
# closed meanwhile. Paced, so that no handshake waits beyond a listen queue.
hold_idle() {
  rm -f "$work/hold.in" "$work/hold.out"
  mkfifo "$work/hold.in" "$work/hold.out"
  "${client_pin[@]}" python3 -c '
import resource, select, socket, sys, time
count, port = int(sys.argv[1]), int(sys.argv[2])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
if soft != resource.RLIM_INFINITY and soft < count + 64:
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
held = []
for i in range(count):
    held.append(socket.create_connection(("127.0.0.1", port), timeout=10))
    if i % 256 == 255:
        time.sleep(0.01)
print("held", len(held), flush=True)
sys.stdin.readline()
ended = select.poll()
for s in held:
    ended.register(s, select.POLLIN)
print("lost", len(ended.poll(0)), flush=True)
sys.stdin.readline()
' "$1" "$port" <"$work/hold.in" >"$work/hold.out" 2>"$work/hold.err" &
  holder_pid=$!
  exec 7>"$work/hold.in" 8<"$work/hold.out"
  local line=""
  read -r line <&8 || true
  if [ "$line" != "held $1" ]; then
    echo "http_wrk: could not hold $1 connections: ${line:-$(tail -n 1 "$work/hold.err")}" >&2
    exit 1
  fi
}
# Sets lost to how many held connections the server closed; ends the holder.
release_idle() {
  local line=""
  echo count >&7
  read -r line <&8 || true
  echo end >&7
  exec 7>&- 8<&-
  stop_holder
  rm -f "$work/hold.in" "$work/hold.out"
  lost=${line#lost }
}

# One run of server $1 at $2 connections with $3 idle ones held: "rate p99_ms
# us_per_request errors wrk_busy_percent lost_idle".
measure() {
  local threads=$(($2 < client_threads ? $2 : client_threads))
  start_server "$1"
  local lost=0
  [ "$3" -eq 0 ] || hold_idle "$3"
  local before after
  before=$(awk '{ print $14 + $15 }' "/proc/$server_pid/stat")
  TIMEFORMAT='%U %S'
  { time "${client_pin[@]}" wrk -t"$threads" -c"$2" -d"${seconds}s" --latency "http://127.0.0.1:$port/file10k.htm" >"$work/wrk.out"; } \
    2>"$work/wrk.time"
  after=$(awk '{ print $14 + $15 }' "/proc/$server_pid/stat")
  [ "$3" -eq 0 ] || release_idle
  stop_server
  awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v threads="$threads" -v seconds="$seconds" \
      -v client="$(tail -n 1 "$work/wrk.time")" -v lost="$lost" '
    function ms(text) {
      if (text ~ /us$/) return text * 0.001
      if (text ~ /ms$/) return text + 0
      if (text ~ /s$/) return text * 1000
      return text * 60000
    }
    /requests in/ { count = $1 }
    /^Requests\/sec:/ { rate = $2 }
    /^ +99%/ { p99 = ms($2) }
    /Socket errors:/ { gsub(",", ""); errors += $4 + $6 + $8 + $10 }
    /Non-2xx or 3xx/ { errors += $NF }
    END {
      split(client, c, " ")
      printf "%d %.2f %.1f %d %d %d\n", rate, p99, (count > 0 ? ticks * 1e6 / hz / count : 0), errors,
             100 * (c[1] + c[2]) / (threads * seconds), lost
    }' "$work/wrk.out"
}

# How a server is named in the table: this checkout's build is "ours".
label() {
  if [ "$1" = "$own_bin" ]; then echo ours; else echo "$1"; fi
}
median_of() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# Field(s) $2 ("1" or "1,2") of every round in $1.
field() { printf '%s\n' "$1" | tr ';' '\n' | awk -v f="$2" 'NF { n = split(f, w, ","); line = $w[1]; for (i = 2; i <= n; i++) line = line " " $w[i]; print line }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); server on processors ${server_cpus:-any}, wrk on ${client_cpus:-any}"
declare -A runs
count=${#servers[@]}
for idle in $idle_counts; do
  for c in $connections; do
    for ((r = 0; r < rounds; r++)); do
      # Each round starts with another server, so none always follows the same one.
      for ((i = 0; i < count; i++)); do
        server=${servers[$(((i + r) % count))]}
        # Not in a command substitution: a run that fails exits this shell,
        # whose EXIT trap stops the server and the holder it started.
        measure "$server" "$c" "$idle" >"$work/run"
        runs[$server/$c/$idle]+="$(cat "$work/run");"
      done
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

for idle in $idle_counts; do
  for c in $connections; do
    key=$c/$idle
    echo "== $c connection(s), $(( c < client_threads ? c : client_threads )) wrk thread(s), $idle idle held," \
      "median of $rounds x ${seconds}s"
    floor=""
    yardstick=""
    cost=""
    for server in "${servers[@]}"; do
      all=${runs[$server/$key]}
      rate=$(field "$all" 1 | median_of)
      p99=$(field "$all" 2 | median_of)
      cpu=$(field "$all" 3 | median_of)
      errors=$(field "$all" 4 | awk '{ s += $1 } END { print s + 0 }')
      busy=$(field "$all" 5 | sort -n | tail -n 1)
      lost=$(field "$all" 6 | sort -n | tail -n 1)
      [ "$server" = minimal ] && floor=$rate
      [ "$server" = lighttpd ] && yardstick=$p99 && cost=$cpu
      printf '%-10s %8s requests/s  p99 %7s ms  %6s us/request  errors %s%s  (rounds: %s)\n' \
        "$(label "$server")" "$rate" "$p99" "$cpu" "$errors" "$([ "$idle" -eq 0 ] || echo "  idle lost $lost")" \
        "$(field "$all" 1,2,3 | awk '{ printf "%s%s/%s ms/%s us", (NR > 1 ? ", " : ""), $1, $2, $3 }')"
      if [ "$busy" -ge 90 ]; then
        echo "           wrk was the limit here: its threads were busy ${busy}% of the time (--client-threads)"
      fi
      runs[$server/$key/rate]=$rate
      runs[$server/$key/p99]=$p99
      runs[$server/$key/cpu]=$cpu
    done
    for server in "${servers[@]}"; do
      case "$server" in minimal | lighttpd) continue ;; esac
      if [ -n "$floor" ] && [ "$floor" -gt 0 ]; then
        awk -v a="${runs[$server/$key/rate]}" -v b="$floor" -v n="$(label "$server")" \
          'BEGIN { printf "%-10s %.2fx the minimal loop'"'"'s rate\n", n, a / b }'
      fi
      if [ -n "$yardstick" ]; then
        awk -v a="${runs[$server/$key/p99]}" -v b="$yardstick" -v n="$(label "$server")" \
          'BEGIN { printf "%-10s p99 %.2f ms, lighttpd'"'"'s %.2f ms: %.2fx\n", n, a, b, (b > 0 ? a / b : 0) }'
        awk -v a="${runs[$server/$key/cpu]}" -v b="$cost" -v n="$(label "$server")" \
          'BEGIN { printf "%-10s %.1f us/request, lighttpd'"'"'s %.1f us: %.2fx\n", n, a, b, (b > 0 ? a / b : 0) }'
      fi
    done
  done
done
