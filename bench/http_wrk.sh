#!/usr/bin/env bash
# Load figures of the server on loopback, measured with wrk against the
# built program:
#   1. a 1 KiB file, 16 keep-alive connections
#   2. a 100 MiB file
#   3. the index page of a folder of 1,000 files (each answer also stores
#      the page in the work folder, as every index answer does)
# Usage: bench/http_wrk.sh [path/to/leafpress]   (default: build/release/leafpress)
# DURATION (seconds per run, default 10) may be set in the environment.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/release/leafpress}
duration=${DURATION:-10}
command -v wrk >/dev/null || { echo "wrk is missing (scripts/bootstrap installs it)" >&2; exit 1; }
[ -x "$exe" ] || { echo "no program at $exe (cmake --build --preset release)" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The program's temporary and data folders stay inside the work folder.
export TMPDIR="$work/tmp" HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$TMPDIR" "$XDG_DATA_HOME" "$work/site/many"
head -c 1024 /dev/urandom > "$work/site/1k.bin"
head -c $((100 * 1024 * 1024)) /dev/urandom > "$work/site/100m.bin"
for i in $(seq -w 1 1000); do : > "$work/site/many/page_$i.htm"; done

# The first line of standard output is the address; the rest (two lines per
# request) is dropped.
mkfifo "$work/out"
"$exe" "$work/site" > "$work/out" &
server_pid=$!
exec 3< "$work/out"
read -r -t 10 address <&3 || { echo "the server printed no address" >&2; exit 1; }
cat <&3 > /dev/null &
echo "server: $address (pid $server_pid)"

run() {
  echo
  echo "== $1"
  shift
  wrk "$@"
}
run "1 KiB file, 16 keep-alive connections" -t2 -c16 -d"${duration}s" "${address}1k.bin"
run "100 MiB file, 1 connection" -t1 -c1 -d"${duration}s" "${address}100m.bin"
run "100 MiB file, 4 connections" -t2 -c4 -d"${duration}s" "${address}100m.bin"
run "index page of 1,000 files, 4 connections" -t2 -c4 -d"${duration}s" "${address}many/"
echo
echo "server peak resident memory: $(grep VmHWM /proc/$server_pid/status | awk '{print $2, $3}')"
echo "index pages stored: $(find "$TMPDIR" -name '*.htm' | wc -l)"
