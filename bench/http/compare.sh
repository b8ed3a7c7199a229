#!/usr/bin/env bash
# Leafpress side by side with other static servers on loopback.
#
# Starts, each on its own loopback port and all serving the same fixture
# folder (made here under a temporary folder): Leafpress, nginx with one
# worker, nginx answering from memory (the ceiling: no file is touched),
# lighttpd, h2o with one thread, python3 -m http.server and busybox httpd.
# Loads each with wrk (one thread) and prints one Markdown table per case.
#
# Cases:
#   a  1 KiB file, 16 keep-alive connections
#   b  1 KiB file, 1 connection (latency)
#   c  64 KiB file, 16 connections
#   d  100 MiB file, 4 connections
#   e  index page of a folder of 1,000 .htm files, 4 connections
#   h  index page of a folder of 100,000 .htm files, 4 connections
#   f  256 connections: 240 idle, 16 load the 1 KiB file
#   g  time from start to the first answered request
#
# Each case runs RUNS times, the servers interleaved (and their order turned
# each run) so that drift of a shared machine hits all alike; the tables
# show the median of each column. wrk and the servers are pinned to
# different cores. Peak memory is VmHWM, reset before each run, summed over
# the server and its worker processes.
#
# Usage: bench/http/compare.sh
#   Live mode's cost, case (a) with and without --live (1k.htm is a page):
#   CASES=a SERVERS="leafpress leafpress-live" bench/http/compare.sh
#   Before and after a change, interleaved in one run (another build):
#   LEAFPRESS_BASE=/path/to/older/leafpress SERVERS="leafpress leafpress-base h2o" \
#     CASES="e h" bench/http/compare.sh
# Environment (all optional):
#   LEAFPRESS    program to measure      (build/release/leafpress)
#   LEAFPRESS_BASE  another Leafpress, run as the server leafpress-base
#   DURATION     seconds per wrk run     (10)
#   RUNS         runs per case           (3)
#   CASES        cases to run            ("a b c d e h f g")
#   SERVERS      servers to run          (all: leafpress nginx ceiling
#                                         lighttpd h2o python busybox;
#                                         also leafpress-live, Leafpress
#                                         with --live, and leafpress-base,
#                                         LEAFPRESS_BASE: run only when named)
#   SERVER_CPU   core of the servers     (0)
#   WRK_CPU      core of wrk             (1)
#   KEEP=1       keep the temporary folder and say where it is
#
# Missing packages of the servers run (nginx and its echo module, lighttpd,
# h2o, busybox) and wrk are installed with apt-get. On a machine with a
# service manager the packages' own services may start; this script uses
# none of them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
LEAFPRESS=${LEAFPRESS:-$repo/build/release/leafpress}
LEAFPRESS_BASE=${LEAFPRESS_BASE:-}
DURATION=${DURATION:-10}
RUNS=${RUNS:-3}
CASES=${CASES:-a b c d e h f g}
SERVERS=${SERVERS:-leafpress nginx ceiling lighttpd h2o python busybox}
SERVER_CPU=${SERVER_CPU:-0}
WRK_CPU=${WRK_CPU:-1}

say() { echo "$*" >&2; }

# ---- packages ----------------------------------------------------------------------

install_missing() {  # the packages of the servers named in SERVERS, and wrk
  local packages=(wrk) missing=() p
  for p in $SERVERS; do
    case $p in
      nginx | ceiling) packages+=(nginx libnginx-mod-http-echo) ;;
      lighttpd | h2o | busybox) packages+=("$p") ;;
    esac
  done
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  say "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q >&2
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

install_missing
[ -x "$LEAFPRESS" ] || { say "no program at $LEAFPRESS (cmake --build --preset release --target leafpress)"; exit 1; }
PATH=$PATH:/usr/sbin

# ---- the temporary folder and the fixture -----------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/leafpress-compare.XXXXXX")
chmod 755 "$work"  # servers whose workers drop root must read the fixture
site=$work/site
declare -A pid=() port=() url=()
helper_pids=()

stop_pid() {  # ends one process this script started, and waits for it
  local p=$1
  kill -TERM "$p" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$p" 2>/dev/null || true
  wait "$p" 2>/dev/null || true
}

cleanup() {
  local p
  for p in "${pid[@]}" "${helper_pids[@]}"; do stop_pid "$p"; done
  if [ "${KEEP:-0}" = 1 ]; then say "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# 1024 bytes of plain text: the ceiling's body, and the 1 KiB file.
kib=$(head -c 768 /dev/urandom | base64 -w0 | tr '+/' '-_')
make_fixture() {
  mkdir -p "$site/many"
  printf '%s' "$kib" > "$site/1k.htm"
  for _ in $(seq 64); do printf '%s' "$kib"; done > "$site/64k.htm"
  # The large parts only for the cases that read them.
  [[ " $CASES " != *" d "* ]] || head -c $((100 * 1024 * 1024)) /dev/urandom > "$site/100m.bin"
  local i
  for i in $(seq -w 1 1000); do printf 'page %s\n' "$i" > "$site/many/page_$i.htm"; done
  # The same, a hundred times over, to see whether a page's cost grows
  # with its entries alone.
  mkdir -p "$site/huge"
  [[ " $CASES " == *" h "* ]] || return 0
  python3 - "$site/huge" <<'EOF'
import sys
for i in range(1, 100001):
    with open(f"{sys.argv[1]}/page_{i:06d}.htm", "w") as f:
        f.write(f"page {i:06d}\n")
EOF
}
make_fixture

# ---- servers ------------------------------------------------------------------------

# A free port for a server: above the range Leafpress picks from
# (50000-58191) and above the system's range of ports for outgoing
# connections (32768-60999 by default), so that no client socket, open or
# closing, holds it.
next_port=$((61000 + RANDOM % 2000))
free_port() {
  while (exec 3<>"/dev/tcp/127.0.0.1/$next_port") 2>/dev/null; do next_port=$((next_port + 1)); done
  echo "$next_port"
  next_port=$((next_port + 1))
}

fill_template() {  # template, port, server folder => config text
  sed -e "s|@PORT@|$2|g" -e "s|@ROOT@|$site|g" -e "s|@WORK@|$3|g" -e "s|@BODY@|$kib|g" "$here/$1"
}

# The environment Leafpress runs in: its temporary and data folders inside
# the work folder, and no browser.
leafpress_env() {
  local w=$work/leafpress
  mkdir -p "$w/tmp" "$w/home/.local/share"
  echo "TMPDIR=$w/tmp HOME=$w/home XDG_DATA_HOME=$w/home/.local/share BROWSER=true"
}

# Starts server $1 (not Leafpress) on port $2, pinned to the server core, in
# the background, with its program's own pid in $!.
launch() {
  local name=$1 p=$2 w=$work/$1
  mkdir -p "$w"
  case $name in
    nginx)
      mkdir -p "$w/body"
      fill_template nginx-files.conf.in "$p" "$w" > "$w/nginx.conf"
      taskset -c "$SERVER_CPU" nginx -c "$w/nginx.conf" -p "$w" -e "$w/error.log" 2> "$w/err" & ;;
    ceiling)
      mkdir -p "$w/body"
      fill_template nginx-memory.conf.in "$p" "$w" > "$w/nginx.conf"
      taskset -c "$SERVER_CPU" nginx -c "$w/nginx.conf" -p "$w" -e "$w/error.log" 2> "$w/err" & ;;
    lighttpd)
      fill_template lighttpd.conf.in "$p" "$w" > "$w/lighttpd.conf"
      taskset -c "$SERVER_CPU" lighttpd -D -f "$w/lighttpd.conf" 2> "$w/err" & ;;
    h2o)
      fill_template h2o.conf.in "$p" "$w" > "$w/h2o.conf"
      taskset -c "$SERVER_CPU" h2o -c "$w/h2o.conf" > "$w/out" 2> "$w/err" & ;;
    python)
      (cd "$site" && exec taskset -c "$SERVER_CPU" python3 -m http.server "$p" --bind 127.0.0.1 \
        > "$w/out" 2> "$w/err") & ;;
    busybox)
      taskset -c "$SERVER_CPU" busybox httpd -f -p "127.0.0.1:$p" -h "$site" 2> "$w/err" & ;;
  esac
}

wait_until_answering() {  # url => 0 once it answers
  for _ in $(seq 100); do
    curl -sf -o /dev/null --max-time 1 "$1" && return 0
    sleep 0.05
  done
  return 1
}

# The TCP port a process listens on, read from /proc; empty while none.
listening_port() {  # pid
  local inodes line
  inodes=" $(find "/proc/$1/fd" -lname 'socket:*' -printf '%l ' 2>/dev/null | tr -dc '0-9 ') "
  while read -r _ local_address _ state _ _ _ _ _ inode _; do
    [ "$state" = 0A ] && [[ "$inodes" == *" $inode "* ]] && { echo $((16#${local_address#*:})); return 0; }
  done < /proc/net/tcp
  return 0
}

# Leafpress picks its own port. Its standard output (the address, then two
# lines per request, written and flushed as always) goes to /dev/null, so
# what is measured is the server's own work, not a reader's; the port is
# taken from /proc.
start_leafpress() {  # name, program, options
  local name=$1 program=$2 w=$work/$1 p=""
  shift 2
  mkdir -p "$w"
  # shellcheck disable=SC2046
  env $(leafpress_env) taskset -c "$SERVER_CPU" "$program" "$@" "$site" > /dev/null 2> "$w/err" &
  pid[$name]=$!
  for _ in $(seq 100); do
    p=$(listening_port "${pid[$name]}")
    [ -n "$p" ] && break
    sleep 0.05
  done
  [ -n "$p" ] || { say "$name listens on no port"; cat "$w/err" >&2; exit 1; }
  port[$name]=$p
  url[$name]="http://127.0.0.1:$p/"
}

start_all() {
  local name
  for name in $SERVERS; do
    if [ "$name" = leafpress ]; then
      start_leafpress leafpress "$LEAFPRESS"
    elif [ "$name" = leafpress-live ]; then
      start_leafpress leafpress-live "$LEAFPRESS" --live
    elif [ "$name" = leafpress-base ]; then
      [ -x "$LEAFPRESS_BASE" ] || { say "no program at LEAFPRESS_BASE ($LEAFPRESS_BASE)"; exit 1; }
      start_leafpress leafpress-base "$LEAFPRESS_BASE"
    else
      port[$name]=$(free_port)
      launch "$name" "${port[$name]}"
      pid[$name]=$!
      url[$name]="http://127.0.0.1:${port[$name]}/"
    fi
    local probe=${url[$name]}1k.htm
    wait_until_answering "$probe" || { say "$name does not answer on ${url[$name]}"; cat "$work/$name/err" >&2; exit 1; }
    say "$name: ${url[$name]} (pid ${pid[$name]})"
  done
}

# ---- measuring ----------------------------------------------------------------------

process_tree() {  # pid => it and its children
  echo "$1"
  pgrep -P "$1" 2>/dev/null || true
}

reset_peak_memory() {
  local p
  for p in $(process_tree "$1"); do echo 5 > "/proc/$p/clear_refs" 2>/dev/null || true; done
}

peak_memory_kib() {
  local p total=0 kib_now
  for p in $(process_tree "$1"); do
    kib_now=$(awk '/^VmHWM:/ {print $2}' "/proc/$p/status" 2>/dev/null || true)
    total=$((total + ${kib_now:-0}))
  done
  echo "$total"
}

# Holds `count` keep-alive connections open and idle: each sends one request
# and reads its answer, then waits. Prints "ready" once all are open.
hold_idle_connections() {  # port, path, count, seconds
  taskset -c "$WRK_CPU" python3 - "$@" <<'EOF' &
import socket, sys, time
port, path, count, seconds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
held = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(request)
    s.settimeout(2)
    try:
        s.recv(65536)
    except OSError:
        pass
    held.append(s)
print("ready", flush=True)
time.sleep(seconds)
EOF
}

# One wrk run: the figures as "rps mibps p50_us p99_us max_us errors".
wrk_figures() {  # wrk output file
  awk '
    function us(v) {
      if (v ~ /us$/) return v + 0
      if (v ~ /ms$/) return (v + 0) * 1000
      if (v ~ /m$/) return (v + 0) * 60e6
      if (v ~ /s$/) return (v + 0) * 1e6
      return v + 0
    }
    function mib(v) {
      if (v ~ /GB$/) return (v + 0) * 1024
      if (v ~ /MB$/) return v + 0
      if (v ~ /KB$/) return (v + 0) / 1024
      if (v ~ /B$/) return (v + 0) / 1048576
      return v + 0
    }
    $1 == "Latency" && NF >= 4 && max == "" { max = us($4) }
    $1 == "50%" { p50 = us($2) }
    $1 == "99%" { p99 = us($2) }
    $1 == "Requests/sec:" { rps = $2 }
    $1 == "Transfer/sec:" { rate = mib($2) }
    /Socket errors:/ { gsub(/,/, ""); errors += $4 + $6 + $8 + $10 }
    /Non-2xx or 3xx responses:/ { errors += $5 }
    END { printf "%s %s %s %s %s %d\n", rps + 0, rate + 0, p50 + 0, p99 + 0, max + 0, errors }
  ' "$1"
}

results=$work/results
mkdir -p "$results"

# Loads server $1 with case $2 once; appends "figures peak_kib" to its file.
load_once() {
  local name=$1 case=$2 path conns idle=0 holder=""
  case $case in
    a) path=1k.htm conns=16 ;;
    b) path=1k.htm conns=1 ;;
    c) path=64k.htm conns=16 ;;
    d) path=100m.bin conns=4 ;;
    e) path=many/ conns=4 ;;
    h) path=huge/ conns=4 ;;
    f) path=1k.htm conns=16 idle=240 ;;
  esac
  local out=$results/$case.$name.wrk
  if [ "$idle" -gt 0 ]; then
    hold_idle_connections "${port[$name]}" "/$path" "$idle" $((DURATION + 10)) > "$results/holder" &
    holder=$!
    for _ in $(seq 100); do grep -q ready "$results/holder" 2>/dev/null && break; sleep 0.1; done
  fi
  reset_peak_memory "${pid[$name]}"
  taskset -c "$WRK_CPU" wrk -t1 "-c$conns" "-d${DURATION}s" --timeout 5s --latency \
    "${url[$name]}$path" > "$out" 2>&1 || true
  local peak
  peak=$(peak_memory_kib "${pid[$name]}")
  [ -n "$holder" ] && stop_pid "$holder"
  echo "$(wrk_figures "$out") $peak" >> "$results/$case.$name"
  # Leafpress stores every index page it sends; drop them between runs.
  [[ "$name" == leafpress* ]] && find "$work/leafpress/tmp" -name '*.htm' -delete 2>/dev/null
  return 0
}

# Start to first answer, in milliseconds, of one fresh instance of server $1.
first_answer_ms() {
  local name=$1 p="" w=$work/first-$1
  rm -rf "$w"
  mkdir -p "$w"
  [[ "$name" == leafpress* ]] || p=$(free_port)
  # shellcheck disable=SC2046
  env $(leafpress_env) python3 - "$name" "$p" "$here" "$site" "$w" "$SERVER_CPU" "$LEAFPRESS" "$kib" "$LEAFPRESS_BASE" <<'EOF'
import os, re, signal, socket, subprocess, sys, time
name, port, here, site, work, cpu, leafpress, kib, leafpress_base = sys.argv[1:10]

def config(template, out):
    text = open(os.path.join(here, template)).read()
    for key, value in (("PORT", port), ("ROOT", site), ("WORK", work), ("BODY", kib)):
        text = text.replace("@" + key + "@", value)
    open(out, "w").write(text)
    return out

pin = ["taskset", "-c", cpu]
os.makedirs(os.path.join(work, "body"), exist_ok=True)
commands = {
    "leafpress": lambda: [leafpress, site],
    "leafpress-live": lambda: [leafpress, "--live", site],
    "leafpress-base": lambda: [leafpress_base, site],
    "nginx": lambda: ["nginx", "-c", config("nginx-files.conf.in", work + "/nginx.conf"), "-p", work, "-e", work + "/error.log"],
    "ceiling": lambda: ["nginx", "-c", config("nginx-memory.conf.in", work + "/nginx.conf"), "-p", work, "-e", work + "/error.log"],
    "lighttpd": lambda: ["lighttpd", "-D", "-f", config("lighttpd.conf.in", work + "/lighttpd.conf")],
    "h2o": lambda: ["h2o", "-c", config("h2o.conf.in", work + "/h2o.conf")],
    "python": lambda: ["python3", "-m", "http.server", port, "--bind", "127.0.0.1", "--directory", site],
    "busybox": lambda: ["busybox", "httpd", "-f", "-p", "127.0.0.1:" + port, "-h", site],
}
command = pin + commands[name]()
env = dict(os.environ, PATH=os.environ["PATH"] + ":/usr/sbin")

def answered(port):
    try:
        with socket.create_connection(("127.0.0.1", int(port)), timeout=1) as s:
            s.sendall(f"GET /1k.htm HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode())
            return s.recv(16)[8:12] == b" 200"
    except OSError:
        return False

start = time.perf_counter()
server = subprocess.Popen(command, env=env, stdout=subprocess.PIPE if name.startswith("leafpress") else subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
try:
    if name.startswith("leafpress"):
        port = re.search(rb":(\d+)/", server.stdout.readline()).group(1).decode()
    while not answered(port):
        if time.perf_counter() - start > 10:
            raise SystemExit("no answer within 10 s")
        time.sleep(0.0005)
    print(f"{(time.perf_counter() - start) * 1000:.1f}")
finally:
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(5)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
EOF
}

# ---- tables -------------------------------------------------------------------------

title_of() {
  case $1 in
    a) echo "(a) 1 KiB .htm file, 16 keep-alive connections" ;;
    b) echo "(b) 1 KiB .htm file, 1 connection" ;;
    c) echo "(c) 64 KiB file, 16 connections" ;;
    d) echo "(d) 100 MiB file, 4 connections" ;;
    e) echo "(e) index page of a folder of 1,000 .htm files, 4 connections" ;;
    h) echo "(h) index page of a folder of 100,000 .htm files, 4 connections" ;;
    f) echo "(f) 256 connections: 240 idle, 16 load the 1 KiB file" ;;
    g) echo "(g) time from start to the first answered request" ;;
  esac
}

# Servers a case applies to: the ceiling has only the 1 KiB and 64 KiB bodies;
# busybox httpd lists no folders.
servers_of() {
  local name
  for name in $SERVERS; do
    case $1:$name in
      [degh]:ceiling | [eh]:busybox) ;;
      *) echo "$name" ;;
    esac
  done
}

median_column() {  # file, column => the median of that column's numbers
  awk -v c="$2" '$c ~ /^[0-9.]+$/ {print $c}' "$1" | sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

show_time() {  # microseconds => text
  awk -v t="$1" 'BEGIN {
    if (t >= 1e6) printf "%.2f s", t / 1e6
    else if (t >= 1e3) printf "%.2f ms", t / 1e3
    else printf "%.0f µs", t }'
}

show_rate() {  # MiB/s => text
  awk -v r="$1" 'BEGIN { if (r >= 1024) printf "%.2f GiB/s", r / 1024; else printf "%.1f MiB/s", r }'
}

declare -A median_rps=() median_rate=() median_p50=() median_p99=() median_max=() median_peak=() median_start=()

print_load_table() {
  local case=$1 name file
  echo
  echo "### $(title_of "$case")"
  echo
  echo "| server | req/s | transfer | p50 | p99 | max | peak RSS | errors |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  for name in $(servers_of "$case"); do
    file=$results/$case.$name
    [ -f "$file" ] || continue
    median_rps[$case.$name]=$(median_column "$file" 1)
    median_rate[$case.$name]=$(median_column "$file" 2)
    median_p50[$case.$name]=$(median_column "$file" 3)
    median_p99[$case.$name]=$(median_column "$file" 4)
    median_max[$case.$name]=$(median_column "$file" 5)
    median_peak[$case.$name]=$(median_column "$file" 7)
    printf '| %s | %s | %s | %s | %s | %s | %s MiB | %s |\n' "$name" \
      "$(awk -v v="${median_rps[$case.$name]}" 'BEGIN { printf "%.0f", v }')" \
      "$(show_rate "${median_rate[$case.$name]}")" \
      "$(show_time "${median_p50[$case.$name]}")" "$(show_time "${median_p99[$case.$name]}")" \
      "$(show_time "${median_max[$case.$name]}")" \
      "$(awk -v k="${median_peak[$case.$name]}" 'BEGIN { printf "%.1f", k / 1024 }')" \
      "$(median_column "$file" 6)"
  done
}

print_start_table() {
  local name file
  echo
  echo "### $(title_of g)"
  echo
  echo "| server | start to first answer | runs |"
  echo "|---|---:|---|"
  for name in $(servers_of g); do
    file=$results/g.$name
    [ -f "$file" ] || continue
    median_start[g.$name]=$(median_column "$file" 1)
    printf '| %s | %s ms | %s |\n' "$name" "${median_start[g.$name]}" "$(tr '\n' ' ' < "$file" | sed 's/ $//')"
  done
}

# The best of the other file servers (not Leafpress, not the ceiling) by one
# figure of a case: "name value"; `low` picks the lowest value instead.
best_other() {  # case, array name, high|low
  local case=$1 order=$3 name value best="" best_value=""
  local -n figures=$2
  for name in $(servers_of "$case"); do
    case $name in leafpress | leafpress-live | leafpress-base | ceiling) continue ;; esac
    value=${figures[$case.$name]:-}
    [ -n "$value" ] || continue
    if [ -z "$best" ] || awk -v a="$value" -v b="$best_value" -v o="$order" \
        'BEGIN { exit !((o == "high" && a > b) || (o == "low" && a < b)) }'; then
      best=$name best_value=$value
    fi
  done
  echo "$best $best_value"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

print_ratios() {
  local case best value
  echo
  echo "### Leafpress against the others (medians of this run)"
  echo
  echo "| case | figure | Leafpress / ceiling | Leafpress / best other file server |"
  echo "|---|---|---:|---:|"
  for case in $CASES; do
    case $case in
      a | c | f)
        read -r best value <<< "$(best_other "$case" median_rps high)"
        echo "| $case | req/s | $(ratio "${median_rps[$case.leafpress]:-0}" "${median_rps[$case.ceiling]:-0}") | $(ratio "${median_rps[$case.leafpress]:-0}" "$value") ($best) |" ;;
      b)
        read -r best value <<< "$(best_other b median_p50 low)"
        echo "| b | p50 latency | $(ratio "${median_p50[b.leafpress]:-0}" "${median_p50[b.ceiling]:-0}") | $(ratio "${median_p50[b.leafpress]:-0}" "$value") ($best) |" ;;
      d)
        read -r best value <<< "$(best_other d median_rate high)"
        echo "| d | transfer | - | $(ratio "${median_rate[d.leafpress]:-0}" "$value") ($best) |" ;;
      e | h)
        read -r best value <<< "$(best_other "$case" median_rps high)"
        echo "| $case | req/s | - | $(ratio "${median_rps[$case.leafpress]:-0}" "$value") ($best); $(ratio "${median_rps[$case.leafpress]:-0}" "${median_rps[$case.nginx]:-0}") (nginx autoindex) |" ;;
      g)
        read -r best value <<< "$(best_other g median_start low)"
        echo "| g | start to first answer | $(ratio "${median_start[g.leafpress]:-0}" "${median_start[g.ceiling]:-0}") | $(ratio "${median_start[g.leafpress]:-0}" "$value") ($best) |" ;;
    esac
  done
  if [[ " $CASES " == *" a "* && " $SERVERS " == *" leafpress-live "* ]]; then
    echo
    echo "Leafpress --live against without in (a): req/s $(ratio "${median_rps[a.leafpress-live]:-0}" "${median_rps[a.leafpress]:-0}")," \
      "p50 $(ratio "${median_p50[a.leafpress-live]:-0}" "${median_p50[a.leafpress]:-0}")."
  fi
  if [[ " $CASES " == *" a "* && " $CASES " == *" f "* ]]; then
    echo
    echo "Leafpress in (f): max latency $(show_time "${median_max[f.leafpress]:-0}"), against $(show_time "${median_max[a.leafpress]:-0}") in (a)."
  fi
  if [[ " $CASES " == *" e "* && " $CASES " == *" h "* ]]; then
    # Time per listed entry at the same four connections: the time between
    # answers over the entries of each page.
    echo
    echo "Leafpress per entry: (e) $(awk -v r="${median_rps[e.leafpress]:-0}" 'BEGIN { if (r > 0) printf "%.2f", 1e6 / (r * 1000); else print "-" }') µs," \
      "(h) $(awk -v r="${median_rps[h.leafpress]:-0}" 'BEGIN { if (r > 0) printf "%.2f", 1e6 / (r * 100000); else print "-" }') µs;" \
      "peak RSS in (h) $(awk -v k="${median_peak[h.leafpress]:-0}" 'BEGIN { printf "%.1f", k / 1024 }') MiB."
  fi
  if [[ " $SERVERS " == *" leafpress-base "* ]]; then
    echo
    echo "| case | Leafpress / leafpress-base, req/s | peak RSS, Leafpress and leafpress-base |"
    echo "|---|---:|---:|"
    for case in $CASES; do
      [ "$case" = g ] && continue
      echo "| $case | $(ratio "${median_rps[$case.leafpress]:-0}" "${median_rps[$case.leafpress-base]:-0}") |" \
        "$(awk -v a="${median_peak[$case.leafpress]:-0}" -v b="${median_peak[$case.leafpress-base]:-0}" \
          'BEGIN { printf "%.1f and %.1f MiB", a / 1024, b / 1024 }') |"
    done
  fi
}

# ---- the run ------------------------------------------------------------------------

rotate() {  # n, words... => the words turned left by n
  local n=$1
  shift
  local words=("$@") count=$#
  local i
  for ((i = 0; i < count; i++)); do echo "${words[$(((i + n) % count))]}"; done
}

say "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
say "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start_all

for case in $CASES; do
  for run in $(seq "$RUNS"); do
    # shellcheck disable=SC2046
    for name in $(rotate "$run" $(servers_of "$case")); do
      say "case $case, run $run/$RUNS: $name"
      if [ "$case" = g ]; then
        first_answer_ms "$name" >> "$results/g.$name" || echo failed >> "$results/g.$name"
      else
        load_once "$name" "$case"
      fi
    done
  done
done

echo "## Leafpress and other static servers on loopback"
echo
echo "Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(uname -sr)."
echo "wrk: one thread on core $WRK_CPU, servers on core $SERVER_CPU; ${DURATION} s per run, median of $RUNS runs."
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
for case in $CASES; do
  if [ "$case" = g ]; then print_start_table; else print_load_table "$case"; fi
done
print_ratios
