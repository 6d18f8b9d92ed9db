#!/usr/bin/env bash
# The README's first command on a fresh machine: in a bare Debian 12 root
# (tests/package/bare_root.sh) with a copy of the sources, `scripts/demo
# --install-only` installs what the demo says it needs, and then every step
# of the demo that looks for something finds it: the native configure (tests
# and benchmarks on), the win32 configure, the third-party sources and the
# win64 configure, and the Python modules of its example. A package missing
# from the demo's groups of scripts/debian-packages fails here, not on a
# newcomer's machine.
#   tests/package/demo_install.sh
# Needs root (chroot, mount) and the Debian mirror. Ends with "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/../.." || exit
top=$PWD
cache=$top/build/demo-install
root=$cache/root
passed=0 failed=0

pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
# shellcheck source=tests/package/bare_root.sh
source tests/package/bare_root.sh
trap bare_root_cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$cache"

# The root after the install step, kept in the machine's cache for the same
# packages (the list and the demo's groups of it): a later run starts from
# it, and the demo's install step then finds everything there instead of
# installing it again. A change to either makes a new one.
key=$( { cat scripts/debian-packages; grep '^scripts/install-packages' scripts/demo; echo "$bare_base"; } |
  sha256sum | cut -c1-16)
installed=$bare_cache/demo-installed-$key.tar
if [ -f "$installed" ]; then
  echo "from $installed (the install step of the same list, done before on this machine)"
  bare_root_unpack "$root" "$installed" || finish
else
  bare_root_unpack "$root" || finish
fi
# The tracked files only, as a fresh clone has them.
mkdir -p "$root/src"
git ls-files -z | tar --null -T - -cf - | tar -C "$root/src" -xf - || { fail "copy the sources"; finish; }

step() {  # step NAME SECONDS COMMAND: COMMAND in the root's /src, its log kept
  local name=$1 seconds=$2 log=$cache/$1.log
  if limit=$seconds in_root bash -c "cd /src && $3" >"$log" 2>&1; then
    pass "$name"
    return 0
  fi
  tail -n 15 "$log" | sed 's/^/    /'
  fail "$name (log: $log)"
  return 1
}

step install 1800 "scripts/demo --install-only" || finish
if [ ! -f "$installed" ]; then
  rm -f "$bare_cache"/demo-installed-*.tar
  bare_root_keep "$root" "$installed" && echo "kept $installed"
  bare_root_unpack "$root" "$installed" || finish
fi
step "configure native" 300 "cmake --preset native -DORPHY_BENCH=ON"
step "configure win32" 300 "cmake --preset win32"
step "third-party and configure win64" 600 "scripts/third-party && cmake --preset win64"
step "Python modules of the example" 60 \
  "python3 -c 'import venv, ensurepip, setuptools, wheel, numpy, pandas, matplotlib'"
finish
