#!/usr/bin/env bash
# The Windows program end to end under Wine: it serves a folder on
# 127.0.0.1, sends files with their bytes and types, builds index pages,
# keeps requests inside the folder, moves to another port when its port is
# taken, tells an open live page of its changes, finds words with --search,
# and ends with exit code 0
# when no file is chosen.
# Ctrl-C and Ctrl-Break in its console end it through the normal exit.
# Usage: program_windows_e2e.sh LEAFPRESS_EXE WORK_FOLDER [CONSOLE_EVENT_EXE]
set -uo pipefail
exe=$1
work=$2
console_event=${3:-}
failures=0
passes=0
pids=()

finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap finish EXIT

check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $1: expected [$2], got [${3:0:300}]"
  fi
}

rm -rf "$work" && mkdir -p "$work/site/docs" "$work/site/"$'caf\xc3\xa9' "$work/secret"
site="$work/site"
printf 'hello' >"$site/a.htm"
printf 'p{}' >"$site/style.css"
printf 'accent' >"$site/"$'caf\xc3\xa9/\xe2\x82\xac.htm'
printf 'secret' >"$work/secret/secret.txt"
head -c 3000000 /dev/urandom >"$site/big.bin"

# Starts the program on a folder; its standard output goes to a file.
start() {  # start FOLDER OUT
  timeout 120 wine "$exe" "$1" >"$2" 2>"$2.err" </dev/null &
  pids+=($!)
}
address_in() {  # address_in OUT: the address line once it is there
  for _ in $(seq 1 100); do
    local line
    line=$(grep -o -m1 'http://127.0.0.1:[0-9]*/' "$1" 2>/dev/null) && { echo "$line"; return; }
    sleep 0.2
  done
}
status() { curl -s -o /dev/null -w '%{http_code}' --max-time 20 "$@"; }

start "$site" "$work/first.out"
base=$(address_in "$work/first.out")
check "address printed" "yes" "$([ -n "$base" ] && echo yes || echo no)"
[ -n "$base" ] || { cat "$work/first.out.err"; echo "0 passed, 1 failed"; exit 1; }
port=${base#http://127.0.0.1:}
port=${port%/}

check "file bytes" "hello" "$(curl -s --max-time 20 "${base}a.htm")"
check "file type" "text/css" "$(curl -s -o /dev/null -w '%{content_type}' --max-time 20 "${base}style.css")"
curl -s --max-time 60 -o "$work/big.got" "${base}big.bin"
check "large file streamed whole" "same" "$(cmp -s "$site/big.bin" "$work/big.got" && echo same)"
check "non-ASCII names" "accent" "$(curl -s --max-time 20 "${base}caf%C3%A9/%E2%82%AC.htm")"
index=$(curl -s --max-time 20 "$base")
check "index links the file" "yes" "$(grep -q 'href="a.htm"' <<<"$index" && echo yes)"
check "index links the folder" "yes" "$(grep -q 'href="docs/"' <<<"$index" && echo yes)"
check "index type" "text/html" "$(curl -s -o /dev/null -w '%{content_type}' --max-time 20 "${base}docs/")"
check "dot segments stay inside" "404" "$(status --path-as-is "${base}../secret/secret.txt")"
check "encoded dot segments stay inside" "404" "$(status --path-as-is "${base}%2e%2e/secret/secret.txt")"
check "backslashes stay inside" "404" "$(status --path-as-is "${base}..%5csecret%5csecret.txt")"
# A drive or network path behind the folder names nothing there: an index
# page of nothing, never the system's file.
for target in "C:%5cwindows%5cwin.ini" "C:/windows/win.ini" "%5c%5c127.0.0.1%5cc\$%5cwindows%5cwin.ini"; do
  check "$target stays inside" "no" "$(curl -s --path-as-is --max-time 20 "${base}$target" | grep -q 'mapi=' && echo yes || echo no)"
done
check "other hosts refused" "400" "$(status -H 'Host: example.com' "${base}a.htm")"
check "folder without slash" "301" "$(status "${base}docs")"

# The port taken: a second program serves on another port.
start "$site" "$work/second.out"
second=$(address_in "$work/second.out")
check "second program has an address" "yes" "$([ -n "$second" ] && echo yes || echo no)"
check "second program on another port" "yes" "$([ "$second" != "$base" ] && echo yes)"
[ -n "$second" ] && check "second program serves" "hello" "$(curl -s --max-time 20 "${second}a.htm")"

# Live mode: a page and its style sheet loaded, its event stream open; a
# change of the style sheet is told as "css", of the page as "reload". The
# reserved paths are read from what is served: the inserted script's address
# from the page, the event stream's from the script.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
wait_for() {  # wait_for FILE PATTERN: within 20 s
  for _ in $(seq 1 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
live="$work/live"
mkdir -p "$live"
printf '<html><head><link rel="stylesheet" href="style.css"></head><body>live</body></html>' >"$live/page.htm"
printf 'p{}' >"$live/style.css"
timeout 120 wine "$exe" -n -p "$(free_port)" --live "$live" >"$work/live.out" 2>"$work/live.out.err" </dev/null &
pids+=($!)
live_base=$(address_in "$work/live.out")
check "live: address printed" "yes" "$([ -n "$live_base" ] && echo yes || echo no)"
script_path=$(curl -s --max-time 20 "${live_base}page.htm" | grep -o '<script src="http://[^/"]*/[^"]*"' | sed 's|^<script src="http://[^/]*/||; s/"$//')
check "live: script inserted in the page" "yes" "$([ -n "$script_path" ] && echo yes || echo no)"
events_path=$(curl -s --max-time 20 "${live_base}${script_path}" | grep -o 'const EVENTS = "/[^"]*"' | sed 's/^const EVENTS = "\///; s/"$//')
check "live: the script names its event stream" "yes" "$([ -n "$events_path" ] && echo yes || echo no)"
curl -s -o /dev/null --max-time 20 -H "Referer: ${live_base}page.htm" "${live_base}style.css"
# The head goes to a file of its own: curl writes it there at once (on
# standard output it would wait for the first event).
curl -s -N -D "$work/events.head" -o "$work/events.out" --max-time 60 "${live_base}${events_path}?page=%2Fpage.htm" &
pids+=($!)
check "live: stream open" "yes" "$(wait_for "$work/events.head" 'text/event-stream' && echo yes || echo no)"
changed=$(now_ms)
printf 'p{color:red}' >"$live/style.css"
check "live: style sheet change told" "yes" "$(wait_for "$work/events.out" '^data: /page.htm /style.css' && echo yes || echo no)"
echo "live: css event $(($(now_ms) - changed)) ms after the change"
check "live: style sheet as css" "yes" "$(grep -q '^event: css' "$work/events.out" && echo yes || echo no)"
changed=$(now_ms)
printf '<html><body>live again</body></html>' >"$live/page.htm"
check "live: page change told as reload" "yes" "$(wait_for "$work/events.out" '^event: reload' && echo yes || echo no)"
echo "live: reload event $(($(now_ms) - changed)) ms after the change"
[ "$failures" -eq 0 ] || { echo "--- live stream:"; cat "$work/events.head" "$work/events.out"; }

# Search: the pages indexed in the background (the SQLite compiled into the
# program has FTS5), a word found through the JSON answer in its page only,
# a word inside a script not found, a change seen while running.
found_in() {  # found_in BASE QUERY PATTERN: the JSON answer matches within 20 s
  for _ in $(seq 1 100); do
    curl -s --max-time 20 "${1}.leafpress/search.json?q=$2" | grep -q "$3" && return 0
    sleep 0.2
  done
  return 1
}
search="$work/search"
mkdir -p "$search/docs"
printf '<html><head><title>Guide</title></head><body><p>the pangolin page</p></body></html>' >"$search/docs/guide.htm"
printf '<html><body><p>plain</p><script>var quokka = 1;</script></body></html>' >"$search/other.html"
timeout 120 wine "$exe" -n -p "$(free_port)" --search "$search" >"$work/search.out" 2>"$work/search.out.err" </dev/null &
pids+=($!)
search_base=$(address_in "$work/search.out")
check "search: address printed" "yes" "$([ -n "$search_base" ] && echo yes || echo no)"
check "search: both pages indexed" "yes" "$(found_in "$search_base" x '"indexed": 2, "total": 2' && echo yes || echo no)"
check "search: word found in its page" "yes" \
  "$(found_in "$search_base" pangolin '"results": \[{"path": "/docs/guide.htm", "title": "Guide"' && echo yes || echo no)"
check "search: a script's word not found" "yes" "$(found_in "$search_base" quokka '"results": \[\]' && echo yes || echo no)"
check "search: the form on index pages" "yes" \
  "$(curl -s --max-time 20 "$search_base" | grep -q 'action="/.leafpress/search"' && echo yes || echo no)"
check "search: other sites refused" "403" \
  "$(status -H 'Sec-Fetch-Site: cross-site' -H 'Sec-Fetch-Mode: cors' "${search_base}.leafpress/search.json?q=x")"
printf '<html><body><p>a fresh kumquat</p></body></html>' >"$search/other.html"
check "search: a change seen" "yes" "$(found_in "$search_base" kumquat '/other.html' && echo yes || echo no)"
check "search: no FTS5 complaint" "" "$(grep -i 'fts5' "$work/search.out.err")"

# No path given and no desktop to show the file dialog: nothing is chosen,
# the program ends with exit code 0.
timeout 60 wine "$exe" >"$work/dialog.out" 2>"$work/dialog.err" </dev/null
check "no file chosen ends with 0" "0" "$?"

# Ctrl-C (to the whole console) and Ctrl-Break (to the program's group), as
# a user's keys send them: the program ends through its normal exit, with
# exit code 0, and the exit removes trace files ten days old. The first
# trace of a process schedules that removal; with no browser to be had here
# (winebrowser is turned off), the launcher's failure is that trace.
if [ -n "$console_event" ]; then
  log_folder="$(winepath -u 'C:\users\Public\Documents' 2>/dev/null)/Temp/Temp/DbgDump/WC"
  for event in c break; do
    mkdir -p "$log_folder"
    old_log="$log_folder/0101_00.txt"
    printf 'old' >"$old_log" && touch -d '11 days ago' "$old_log"
    rm -f "$work/go-$event"
    timeout 120 wine "$console_event" "$event" "$(winepath -w "$work/go-$event")" "$(winepath -w "$exe")" \
      "$(winepath -w "$site")" >"$work/$event.out" 2>"$work/$event.err" </dev/null &
    event_pid=$!
    pids+=("$event_pid")
    served=$(address_in "$work/$event.out")
    check "ctrl-$event: serves" "hello" "$(curl -s --max-time 20 "${served}a.htm")"
    check "ctrl-$event: traced once started" "yes" "$(ls "$log_folder" | grep -qv '^0101_00.txt$' && echo yes || echo no)"
    touch "$work/go-$event"
    wait "$event_pid"
    code=$?
    if [ "$code" -eq 93 ] && grep -q 'failed (12)' "$work/$event.err"; then
      # Wine started from a script gives its programs no console: there
      # GenerateConsoleCtrlEvent fails with ERROR_INVALID_ACCESS (12) and no
      # console event can be sent at all. Said, not counted.
      echo "SKIP: ctrl-$event: Wine gives these processes no console (GenerateConsoleCtrlEvent: error 12)"
      continue
    fi
    check "ctrl-$event: exit code" "0" "$code"
    check "ctrl-$event: old trace file removed at exit" "gone" "$([ -e "$old_log" ] && echo kept || echo gone)"
  done
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
