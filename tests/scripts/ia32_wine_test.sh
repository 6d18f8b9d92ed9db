#!/usr/bin/env bash
# The conditions below are evaluated when checked: single quotes on purpose.
# shellcheck disable=SC2016
# scripts/ia32-wine against a stand-in for scripts/ia32-vm that prints what it
# was asked: the port link a run's serial line is led to, the variables the
# program sees, the folder and the program's own arguments.
#   ia32_wine_test.sh SOURCE_DIR
set -uo pipefail
front=$(realpath "$1")/scripts/ia32-wine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/vm" <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$@"
exit "${STUB_STATUS:-0}"
STUB
chmod +x "$work/vm"
ports=$work/ports
mkdir -p "$ports" "$work/prefix" "$work/cwd"
echo "$ports com12" >"$work/prefix/.orphy-ports"

passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    printf '  status %s, asked:\n' "$status"
    while IFS= read -r line; do echo "    $line"; done <<<"$asked"
  fi
}
asked_has() { grep -qxF -- "$1" <<<"$asked"; }
asked_lacks() { ! grep -qxF -- "$1" <<<"$asked"; }
asks_no_port() { ! grep -qx -- '--com' <<<"$asked"; }
# front [VAR=VALUE...]: runs the front on "prog.exe a b" from $work/cwd.
front() {
  asked=$(cd "$work/cwd" && env -i PATH="$PATH" ORPHY_IA32_VM_COMMAND="$work/vm" WINEPREFIX="$work/prefix" \
            "$@" "$front" prog.exe 'a b' c 2>"$work/err")
  status=$?
}

front
check "no link: no line, the folder, the program and its arguments" \
  eval 'asks_no_port && asked_has "$work/cwd" && [ "$(tail -n 4 <<<"$asked")" = "$(printf -- "--\nprog.exe\na b\nc")" ]'
check "ORPHY_IA32_VM=1 is always given" asked_has "ORPHY_IA32_VM=1"

ln -s /dev/null "$ports/com3"
front
check "the one link that leads to a terminal" eval 'asked_has --com && asked_has "3=$ports/com3"'

ln -s /dev/zero "$ports/com5"  # another terminal for the front: a character device
front
check "two links: status 125" eval '[ "$status" = 125 ] && grep -q "one serial line" "$work/err"'
front ORPHY_BOX_PORT=Com5:
check "ORPHY_BOX_PORT=Com5: picks com5" eval 'asked_has "5=$ports/com5" && asked_lacks "3=$ports/com3"'
front ORPHY_BOX_PORT=3
check "ORPHY_BOX_PORT=3 picks com3" eval 'asked_has "3=$ports/com3" && asked_lacks "5=$ports/com5"'
front ORPHY_BOX_PORT=4
check "ORPHY_BOX_PORT naming no link: no line" asks_no_port

rm "$ports/com5"
ln -s "$ports/com3" "$ports/com12"
front
check "two links to one terminal: both ports" eval 'asked_has "3=$ports/com3" && asked_has "12=$ports/com12"'
rm "$ports/com12"
ln -s "$work/nowhere" "$ports/com5"
touch "$ports/com1"
front
check "a dangling link or a plain file is no port" eval 'asked_has "3=$ports/com3" && [ "$status" = 0 ]'

front ORPHY_WINE_PORTS_DIR="$work/cwd"
check "ORPHY_WINE_PORTS_DIR before the prefix's record" asks_no_port

front LC_ALL=fr_FR.UTF-8 GTEST_OUTPUT=xml:Z:/x.xml ORPHY_BOX_MODE=silent HOME=/elsewhere WINEPREFIX=/p
check "locale, googletest and ORPHY_ variables go to the program, others do not" \
  eval 'asked_has LC_ALL=fr_FR.UTF-8 && asked_has GTEST_OUTPUT=xml:Z:/x.xml && asked_has ORPHY_BOX_MODE=silent &&
        asked_lacks HOME=/elsewhere && ! grep -q "^WINEPREFIX=\|^ORPHY_IA32_VM_COMMAND=" <<<"$asked"'

asked=$(cd "$work/cwd" && env -i PATH="$PATH" ORPHY_IA32_VM_COMMAND="$work/vm" STUB_STATUS=7 "$front" prog.exe)
status=$?
check "the run's exit status is the front's" eval '[ "$status" = 7 ]'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
