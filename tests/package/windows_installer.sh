#!/usr/bin/env bash
# The Windows package as a user meets it, under wine64 in a fresh prefix:
# the zip holds what it should (each wheel the DLL of its word size), the
# installer installs silently (/S) with its files, shortcuts, PATH entry and
# registry keys, the installed orphy.exe records from orphy-box through the
# prefix's Com2: (and again with its live view, which Debian's chromium
# shows), Ctrl-C ends it with its summary, and the silent uninstaller leaves
# the prefix's files and registry as they were before.
#   windows_installer.sh PACKAGE_DIR ORPHY_BOX
# Ends with "N passed, M failed".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
packages=$(realpath "$1") box=$(realpath "$2")
version=$(head -n 1 "$root/VERSION")
name=orphy-$version-win64
zip=$packages/$name.zip setup=$packages/$name-setup.exe
passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
finish() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit; }
work=$(mktemp -d /tmp/orphy-installer-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
wine=/usr/lib/wine/wine64
cleanup() {
  wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

for file in "$zip" "$setup"; do
  [ -f "$file" ] || { fail "no $file: run scripts/package-windows"; finish; }
done

# --- the zip -------------------------------------------------------------------

unzip -q "$zip" -d "$work/zip"
folder=$work/zip/$name
for file in orphy.exe orphy.dll sondrel_orphy1.exe sondrel_orphy2.exe sondrel_orphy3.exe sondrel_orphy4.exe \
            sondrel_orphy5.exe x64/orphy.dll x64/liborphy.dll.a x64/orphy.def x86/orphy.dll x86/liborphy.dll.a \
            x86/orphy.def include/orphy/orphy.h README.html docs/windows.html; do
  [ -f "$folder/$file" ] || fail "the zip lacks $name/$file"
done
[ "$failed" -eq 0 ] && pass "the zip holds the programs, both DLLs, header, import libraries and pages"

# PE Machine of a file: 14c (i386) or 8664 (x86-64).
machine() { /usr/bin/python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(4096)
(pe,) = struct.unpack_from("<I", data, 60)
print(format(struct.unpack_from("<H", data, pe + 4)[0], "x"))' "$1"; }
machines_ok=yes
for pair in orphy.exe:8664 orphy.dll:8664 x64/orphy.dll:8664 x86/orphy.dll:14c sondrel_orphy1.exe:14c; do
  file=${pair%%:*} want=${pair#*:}
  [ -f "$folder/$file" ] || continue
  got=$(machine "$folder/$file")
  [ "$got" = "$want" ] || { machines_ok=no; fail "$file is for machine $got, not $want"; }
done
[ "$machines_ok" = yes ] && pass "x64 files are x86-64, x86 files and the original programs i386"

for pair in win_amd64:8664 win32:14c; do
  tag=${pair%%:*} want=${pair#*:}
  wheel=$folder/python/orphy-$version-py3-none-$tag.whl
  if [ ! -f "$wheel" ]; then fail "no $tag wheel in the zip"; continue; fi
  # A wheel may keep it under .data/purelib: pip installs it into the package's folder all the same.
  member=$(unzip -Z1 "$wheel" | grep -E '(^|/)orphy/orphy\.dll$' | head -n 1)
  if [ -z "$member" ]; then fail "the $tag wheel carries no orphy/orphy.dll"; continue; fi
  rm -rf "$work/wheel" && unzip -q "$wheel" "$member" -d "$work/wheel"
  got=$(machine "$work/wheel/$member")
  if [ "$got" = "$want" ]; then pass "the $tag wheel carries the matching orphy.dll"; else fail "the $tag wheel's orphy.dll is for machine $got"; fi
done

# --- a fresh prefix, and what it holds before -------------------------------------

if ! "$root/scripts/wine-prefix" "$WINEPREFIX" "$work/ports" win64 >"$work/prefix.log" 2>&1; then
  fail "scripts/wine-prefix: $(tail -n 3 "$work/prefix.log")"
  finish
fi
# Files under drive_c, registry keys (without their times) and the system PATH.
snapshot() {  # snapshot NAME
  wineserver -w
  (cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort) >"$work/$1.files"
  for hive in system user userdef; do
    sed -n 's/^\(\[[^]]*\]\).*/'"$hive"' \1/p' "$WINEPREFIX/$hive.reg"
  done | LC_ALL=C sort >"$work/$1.keys"
}
system_path() {
  "$wine" reg query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p'
}
path_before=$(system_path)
snapshot before

# --- install -----------------------------------------------------------------------

install_dir="$WINEPREFIX/drive_c/Program Files/Orphy GTS"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orphy GTS"
"$wine" "$setup" /S >"$work/setup.log" 2>&1
status=$?
wineserver -w
if [ "$status" -eq 0 ]; then pass "setup /S exits 0"; else fail "setup /S exited $status: $(cat "$work/setup.log")"; fi
missing=$(cd "$folder" && find . -type f | while read -r file; do
  cmp -s "$file" "$install_dir/$file" || echo "$file"
done)
if [ -z "$missing" ] && [ -f "$install_dir/uninstall.exe" ]; then
  pass "every file of the zip installed as it is there, and the uninstaller"
else
  fail "not installed as in the zip: ${missing:-uninstall.exe} (in $(ls "$install_dir" 2>&1 | tr '\n' ' '))"
fi
shortcuts_ok=yes
for link in "Orphy GTS console.lnk" "Orphy GTS lab.lnk" "Orphy GTS README.lnk" "Uninstall Orphy GTS.lnk"; do
  [ -f "$menu/$link" ] || { shortcuts_ok=no; fail "no Start-menu entry $link"; }
done
# The console's shortcut starts cmd.exe in the install folder (a .lnk holds its paths as UTF-16).
if [ "$shortcuts_ok" = yes ] && strings -el "$menu/Orphy GTS console.lnk" | grep -ix 'C:\\windows\\system32\\cmd\.exe' >/dev/null &&
   strings -el "$menu/Orphy GTS console.lnk" | grep -ix 'C:\\Program Files\\Orphy GTS' >/dev/null; then
  pass "the Start-menu console opens cmd.exe in the install folder"
else
  [ "$shortcuts_ok" = yes ] && fail "the console's shortcut: $(strings -el "$menu/Orphy GTS console.lnk" | tr '\n' '|')"
fi
# The lab's shortcut starts the installed orphy.exe with "lab --open".
lab_link_text=$( { strings -a "$menu/Orphy GTS lab.lnk"; strings -a -el "$menu/Orphy GTS lab.lnk"; } 2>/dev/null)
if [ "$shortcuts_ok" = yes ] && grep -iF 'Orphy GTS\orphy.exe' <<<"$lab_link_text" >/dev/null &&
   grep -xF 'lab --open' <<<"$lab_link_text" >/dev/null; then
  pass "the Start-menu lab entry starts orphy.exe lab --open"
else
  [ "$shortcuts_ok" = yes ] && fail "the lab's shortcut: $(tr '\n' '|' <<<"$lab_link_text")"
fi
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrphyGTS'
if "$wine" reg query "$uninstall_key" /v UninstallString 2>/dev/null | tr -d '\r' | grep -F 'uninstall.exe' >/dev/null &&
   "$wine" reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -F "$version" >/dev/null; then
  pass "Add/Remove Programs entry with its version and uninstaller"
else
  fail "no Add/Remove Programs entry at $uninstall_key"
fi
path_installed=$(system_path)
if [ "$path_installed" = "$path_before;C:\\Program Files\\Orphy GTS" ]; then
  pass "the install folder appended to the system PATH"
else
  fail "system PATH after install: '$path_installed' (before: '$path_before')"
fi
# A console started as the Start menu's would: orphy on the PATH answers.
if "$wine" cmd /c "orphy.exe --version" >"$work/version.log" 2>&1 && grep -F "$version" "$work/version.log" >/dev/null; then
  pass "orphy --version from a new console"
else
  fail "orphy --version: $(tr -d '\r' <"$work/version.log" | head -n 3)"
fi

# --- the installed orphy.exe beside a box, its view in chromium, Ctrl-C -----------

for mode in plain view; do
  case $mode in
    plain) what="records from orphy-box on Com2:, Ctrl-C ends it with whole rows and its summary" ;;
    view) what="serves its live view, which Debian's chromium shows with the box's values; Ctrl-C ends it" ;;
  esac
  if node "$here/installed_recording.mjs" "$mode" "$install_dir/orphy.exe" "$box" "$work/ports/com2" "$work" \
       >"$work/recording-$mode.log" 2>&1; then
    pass "the installed orphy.exe $what"
  else
    fail "the installed orphy.exe $what: $(tail -n 20 "$work/recording-$mode.log")"
  fi
done

# --- uninstall -----------------------------------------------------------------

# The uninstaller copies itself away and returns at once; the server's end is
# its end. That copy (and its folder) is left for Windows to delete at its
# next start, as NSIS arranges it: the prefix's PendingFileRenameOperations
# must name them, and nothing else may be left.
"$wine" "$install_dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1
wineserver -w
if [ -e "$install_dir" ]; then fail "the install folder is still there: $(cd "$install_dir" && find . | head -n 10 | tr '\n' ' ')"; fi
snapshot after
# Deletions pending until restart (a source with an empty target), as ./path under drive_c.
pending=$(/usr/bin/python3 "$here/pending_deletions.py" "$WINEPREFIX/system.reg")
if [ "$(system_path)" = "$path_before" ]; then pass "the system PATH as before"; else fail "system PATH after uninstall: '$(system_path)'"; fi
left_files=$(LC_ALL=C comm -13 "$work/before.files" "$work/after.files")
unscheduled=$(grep -v -x -F -f <(echo "$pending"; echo) <<<"$left_files")
if [ -z "$left_files" ]; then
  pass "no file left behind"
elif [ -z "$unscheduled" ]; then
  pass "no file left behind but the uninstaller's copy, deleted at the next start: $(echo $left_files)"
else
  fail "left behind: $(echo "$unscheduled" | head -n 20 | tr '\n' ' ')"
fi
left_keys=$(LC_ALL=C comm -13 "$work/before.keys" "$work/after.keys")
if [ -z "$left_keys" ]; then pass "no registry key left behind"; else fail "keys left behind: $(echo "$left_keys" | head -n 20 | tr '\n' ' ')"; fi
finish
