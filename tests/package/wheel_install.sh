#!/usr/bin/env bash
# The wheel as a user installs it: offline, into a fresh venv of Debian's
# Python that sees no system packages; the package then loads the library it
# carries and reads orphy-box.
#   wheel_install.sh PACKAGES_DIR ORPHY_BOX
# Ends with "N passed, M failed".
set -uo pipefail
packages=$1 box=$2
version=$(head -n 1 "$(dirname "$0")/../../VERSION")
passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
work=$(mktemp -d)
box_pid=
cleanup() {
  [ -n "$box_pid" ] && kill "$box_pid" 2>/dev/null && wait "$box_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

shopt -s nullglob
wheels=("$packages"/orphy-"$version"-*linux*.whl)
if [ ${#wheels[@]} -ne 1 ]; then
  fail "one Linux wheel of $version wanted in $packages, found ${#wheels[@]}"
  echo "$passed passed, $failed failed"
  exit 1
fi
wheel=${wheels[0]}
# grep without -q reads to the end: unzip never meets a closed pipe.
if unzip -Z1 "$wheel" | grep -E '(^|/)orphy/liborphy\.so$' >/dev/null; then pass "the wheel carries liborphy"; else fail "no orphy/liborphy.so in $wheel"; fi

/usr/bin/python3 -m venv "$work/venv"
if timeout 300 "$work/venv/bin/pip" install --quiet --no-index --disable-pip-version-check "$wheel" >"$work/pip.log" 2>&1; then
  pass "pip install $(basename "$wheel")"
else
  fail "pip install: $(cat "$work/pip.log")"
fi

"$box" --link "$work/box" --analog 0=128 --quiet >"$work/box.log" 2>&1 &
box_pid=$!
for _ in $(seq 100); do grep -q ready "$work/box.log" && break; sleep 0.1; done

# From an empty folder and with no ORPHY_LIBRARY: only the installed wheel can answer.
read_box='import orphy
with orphy.Box("'$work/box'") as box:
    print(orphy.__version__, orphy.library_path, "%.6f" % box.volts("A0"))'
said=$(cd "$work" && env -u ORPHY_LIBRARY -u PYTHONPATH LD_LIBRARY_PATH= timeout 60 "$work/venv/bin/python" -c "$read_box" 2>&1)
expected="$version $work/venv/lib/python3*/site-packages/orphy/liborphy.so 2.509804"
# shellcheck disable=SC2053 # the site-packages folder is a pattern
if [[ $said == $expected ]]; then pass "the installed wheel reads the box ($said)"; else fail "reading the box: $said"; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
