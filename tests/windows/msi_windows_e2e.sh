#!/usr/bin/env bash
# The Windows installer end to end under Wine, in a Wine prefix of its own
# made for this run and removed after it: a silent install puts the program
# under Program Files (it tells its version), a Start menu shortcut and the
# "Open with" keys, and leaves the extensions' default handler alone; the
# next version installed over it leaves one copy; an older one, and another
# build of the installed one, are refused;
# a silent uninstall removes every file and key the installer added.
# Usage: msi_windows_e2e.sh BUILD_DIR VERSION
# BUILD_DIR holds leafpress-VERSION-win64.msi and msi-files/, the files it
# was built from, from which the next version's installer is built here.
set -uo pipefail
build=$(realpath "$1")
version=$2
wxs=$(realpath "$(dirname "$0")/../../packaging/leafpress.wxs")
msi=$build/leafpress-$version-win64.msi
failures=0
passes=0

check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $1: expected [$2], got [${3:0:600}]"
  fi
}

work=$(mktemp -d)
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winebrowser.exe=d"
unset DISPLAY WAYLAND_DISPLAY
finish() {
  timeout 30 wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# Every Wine command bounded in time, without standard input, its carriage
# returns dropped.
win() { timeout 300 wine "$@" </dev/null 2>>"$work/wine.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
msiexec() {  # msiexec /i|/x MSI LOG: silent, with a full log
  win msiexec "$1" "$(winepath -w "$2")" /qn /l*v "$(winepath -w "$3")"
}
classes='HKLM\Software\Classes'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
value_of() { win reg query "$1" "${@:2}" | sed -n 's/^    [^ ].*    REG_[A-Z_]*    //p'; }
# The uninstall entries named Leafpress: "VERSION PUBLISHER" a line.
entries() {
  win reg query "$uninstall" /s | awk -F '    ' '
    /^HKEY/ { if (name == "Leafpress") print ver " " pub; name = ""; ver = ""; pub = "" }
    $2 == "DisplayName" { name = $4 }  $2 == "DisplayVersion" { ver = $4 }  $2 == "Publisher" { pub = $4 }
    END { if (name == "Leafpress") print ver " " pub }'
}
# HKLM\Software\Classes as text in NAME.txt, without the empty keys of
# Windows Installer's own records (Installer, Installer\Products, ...),
# which it makes on its first install and keeps; a product's records
# below them are kept in the text.
save_classes() {
  win reg export "$classes" "$(winepath -w "$work/$1.reg")" /y >/dev/null
  iconv -f UTF-16 -t UTF-8 "$work/$1.reg" | tr -d '\r' |
    grep -v -e '^$' -e '^\[HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\(\\[A-Za-z]*\)\?\]$' >"$work/$1.txt"
}
program_files="$WINEPREFIX/drive_c/Program Files/Leafpress"
installed_files() { (cd "$program_files" 2>/dev/null && ls | tr '\n' ' '); }
# Where the shortcut is: Windows puts a per-machine one in the common Start
# menu; Wine 8's msi resolves ProgramMenuFolder to the user's even then.
shortcuts() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/*' -iname 'leafpress*.lnk' | sort; }

# The next version's installer, and another build of this version (each
# build has a product code of its own).
build_msi() {  # build_msi VERSION OUT
  (cd "$build" && wixl -a x64 -D Version="$1" -D SourceDir=msi-files -o "$2" "$wxs") ||
    { echo "FAILED: building the $1 installer"; echo "0 passed, 1 failed"; exit 1; }
}
IFS=. read -r major minor patch <<<"$version"
next=$major.$minor.$((patch + 1))
next_msi=$work/leafpress-$next-win64.msi
rebuilt_msi=$work/leafpress-$version-rebuilt.msi
build_msi "$next" "$next_msi"
build_msi "$version" "$rebuilt_msi"

started=$(date +%s)
timeout 300 wineboot --init >"$work/wineboot.log" 2>&1 </dev/null
timeout 120 wineserver -w
# One server for the whole run, so that each command does not start one.
timeout 30 wineserver -p </dev/null >/dev/null 2>&1
echo "fresh Wine prefix made in $(($(date +%s) - started)) s"

# A default handler of .htm that is someone else's, as on a real system.
win reg add "$classes\\.htm" /ve /d htmlfile /f >/dev/null
save_classes before

echo "MSI: $msi, $(stat -c %s "$msi") bytes"
started=$(date +%s)
msiexec /i "$msi" "$work/install.log"
check "install exit code" "0" "$?"
echo "installed $version in $(($(date +%s) - started)) s"
check "installed files" "LICENSE.txt README.txt leafpress.exe " "$(installed_files)"
check "installed program tells its version" "leafpress $version" \
  "$(win 'C:\Program Files\Leafpress\leafpress.exe' --version)"
check "one Start menu shortcut" "Leafpress.lnk" "$(shortcuts | xargs -r -d '\n' -n1 basename)"
check "the shortcut starts the program" "yes" \
  "$(shortcuts | xargs -r -d '\n' grep -qai 'Leafpress\\leafpress.exe' && echo yes || echo no)"
command='"C:\Program Files\Leafpress\leafpress.exe" "%1"'
check "Applications open command" "$command" "$(value_of "$classes\\Applications\\leafpress.exe\\shell\\open\\command" /ve)"
check "ProgID open command" "$command" "$(value_of "$classes\\Leafpress.html\\shell\\open\\command" /ve)"
for extension in .htm .html; do
  check "$extension OpenWithProgids" "yes" \
    "$(win reg query "$classes\\$extension\\OpenWithProgids" /v Leafpress.html >/dev/null && echo yes || echo no)"
  check "$extension listed by the application" "yes" \
    "$(win reg query "$classes\\Applications\\leafpress.exe\\SupportedTypes" /v "$extension" >/dev/null && echo yes || echo no)"
done
check ".htm default handler untouched" "htmlfile" "$(value_of "$classes\\.htm" /ve)"
check ".html default handler not taken" "no" "$(value_of "$classes\\.html" /ve | grep -qi leafpress && echo yes || echo no)"
check "Apps and features entry" "$version The Leafpress authors" "$(entries)"
echo "keys written:"
win reg query "$classes\\Applications\\leafpress.exe" /s | grep -v '^$' | sed 's/^/  /'
win reg query "$classes\\Leafpress.html" /s | grep -v '^$' | sed 's/^/  /'
win reg query "$classes\\.htm\\OpenWithProgids" | grep -v '^$' | sed 's/^/  /'
win reg query "$classes\\.html\\OpenWithProgids" | grep -v '^$' | sed 's/^/  /'

# Another build of the installed version: refused, not installed beside it.
msiexec /i "$rebuilt_msi" "$work/rebuilt.log"
check "same version again refused" "67" "$?"  # 1603 as an exit status
check "one entry after the same version again" "$version The Leafpress authors" "$(entries)"

started=$(date +%s)
msiexec /i "$next_msi" "$work/upgrade.log"
check "upgrade exit code" "0" "$?"
echo "upgraded to $next in $(($(date +%s) - started)) s"
check "one entry after the upgrade, the new version" "$next The Leafpress authors" "$(entries)"
check "one program after the upgrade" "1" "$(find "$WINEPREFIX/drive_c" -iname leafpress.exe | wc -l)"
check "files after the upgrade" "LICENSE.txt README.txt leafpress.exe " "$(installed_files)"
check "one shortcut after the upgrade" "1" "$(shortcuts | wc -l)"
check "Open with kept by the upgrade" "$command" "$(value_of "$classes\\Applications\\leafpress.exe\\shell\\open\\command" /ve)"

# An older version over a newer one: refused (1603), nothing changed.
msiexec /i "$msi" "$work/downgrade.log"
check "older version refused" "67" "$?"  # 1603 as an exit status
check "newer version kept" "$next The Leafpress authors" "$(entries)"

started=$(date +%s)
msiexec /x "$next_msi" "$work/uninstall.log"
check "uninstall exit code" "0" "$?"
echo "uninstalled in $(($(date +%s) - started)) s"
check "folder removed" "gone" "$([ -e "$program_files" ] && echo kept || echo gone)"
check "shortcut removed" "" "$(shortcuts)"
check "no entry left" "" "$(entries)"
save_classes after
check "classes as before the install" "same" \
  "$(diff "$work/before.txt" "$work/after.txt" >"$work/classes.diff" && echo same || cat "$work/classes.diff")"

if [ "$failures" -gt 0 ]; then
  for log in install rebuilt upgrade downgrade uninstall; do
    [ -f "$work/$log.log" ] && { echo "--- $log log (errors)"; grep -a -iE 'error|fail|return value 3' "$work/$log.log" | head -20; }
  done
fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
