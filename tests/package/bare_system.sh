#!/usr/bin/env bash
# The Debian packages on a bare Debian 12, as a user meets them: a fresh root
# made by debootstrap (minbase with a C compiler and pkg-config, kept in the
# machine's cache: tests/package/bare_root.sh), `apt-get install ./*.deb` in it, then
# orphy --version, orphy record against orphy-box, Python reading the box, a C
# program built with pkg-config and an original program; then apt-get purge
# and autoremove leave none of the packages' files and none of what they
# pulled in. Mounts and the box are undone however the run ends.
#   tests/package/bare_system.sh [PACKAGES_DIR]   (default build/packages)
# Needs root (chroot, mount) and the Debian mirror of /etc/apt/sources.list*.
# Ends with "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
debs=$(realpath -m "${1:-build/packages}")
version=$(head -n 1 VERSION)
root=$top/build/bare-system/root
passed=0 failed=0
box_pid=

pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
# shellcheck source=tests/package/bare_root.sh
source tests/package/bare_root.sh
cache=$top/build/bare-system
mkdir -p "$cache"
cleanup() {
  [ -n "$box_pid" ] && kill "$box_pid" 2>/dev/null && wait "$box_pid" 2>/dev/null
  bare_root_cleanup
}
trap cleanup EXIT
trap 'exit 130' INT TERM

shopt -s nullglob
packages=("$debs"/*.deb)
[ ${#packages[@]} -ge 4 ] || { fail "no packages in $debs (run scripts/package)"; finish; }
[ "$(id -u)" -eq 0 ] || { fail "needs root for chroot and mount"; finish; }

# --- the root -----------------------------------------------------------------

bare_root_unpack "$root" || finish

mkdir -p "$root/tmp/debs"
cp "${packages[@]}" "$root/tmp/debs/"
limit=300 in_root apt-get update -q >"$cache/apt-update.log" 2>&1 || { tail "$cache/apt-update.log"; fail "apt-get update in the root"; finish; }
installed() { in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
before=$(installed)

# --- install ------------------------------------------------------------------

if limit=900 in_root sh -c 'cd /tmp/debs && apt-get install -y -q ./*.deb' >"$cache/apt-install.log" 2>&1; then
  pass "apt-get install ./*.deb"
else
  tail -n 30 "$cache/apt-install.log"
  fail "apt-get install ./*.deb (log: $cache/apt-install.log)"
  finish
fi
pulled=$(comm -13 <(echo "$before") <(installed))
echo "pulled in: $(echo $pulled)"
for wanted in liborphy1 liborphy-dev orphy python3-orphy libcpp-httplib0.11 python3; do
  if grep -qx "$wanted" <<<"$pulled"; then pass "installed $wanted"; else fail "$wanted not installed"; fi
done
# Nothing a user of the packages does not need: no compilers, no headers but ours.
extra_pulled=$(grep -E -- '-dev$|^(g\+\+|cmake|ninja-build|libcli11|lintian)' <<<"$pulled" | grep -vx liborphy-dev)
if [ -z "$extra_pulled" ]; then pass "nothing pulled in beyond what runs"; else fail "pulled in: $extra_pulled"; fi

# --- use ----------------------------------------------------------------------

said=$(in_root orphy --version 2>&1)
if [ "$said" = "orphy $version" ]; then pass "orphy --version"; else fail "orphy --version: $said"; fi

# chroot and env exec the box: the pid is the box's.
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin orphy-box --link /tmp/box --analog 0=128 --quiet \
  >"$cache/box.log" 2>&1 &
box_pid=$!
for _ in $(seq 100); do
  grep -q "ready" "$cache/box.log" && break
  sleep 0.1
done
if grep -q "ready" "$cache/box.log"; then
  pass "orphy-box ready in the root"
else
  fail "orphy-box did not start: $(cat "$cache/box.log")"
  finish
fi

# 128 of 255 at 5 V full scale.
a0=2.50980
if in_root orphy record --channels A0 --every 0.2 --samples 3 --port /tmp/box -o /tmp/run.csv >"$cache/record.log" 2>&1 &&
   [ "$(grep -c ",$a0" "$root/tmp/run.csv")" -eq 3 ]; then
  pass "orphy record against orphy-box"
else
  fail "orphy record: $(cat "$cache/record.log" "$root/tmp/run.csv" 2>/dev/null)"
fi

python=$(in_root python3 -c 'import orphy
with orphy.Box("/tmp/box") as box:
    print(orphy.__version__, orphy.library_path, "%.6f" % box.volts("A0"))' 2>&1)
case $python in
  "$version "*liborphy.so.1" 2.509804") pass "python3: import orphy, read the box ($python)" ;;
  *) fail "python3 reading the box: $python" ;;
esac

cp examples/read_channel.c "$root/tmp/read_channel.c"
c_program=$(in_root sh -c 'cc /tmp/read_channel.c $(pkg-config --cflags --libs orphy) -o /tmp/read_channel &&
  /tmp/read_channel /tmp/box A0' 2>&1)
if [ "$c_program" = "A0 = 2.509804 V" ]; then pass "C program built with pkg-config reads the box"; else fail "C program: $c_program"; fi

seed=$(in_root env ORPHY_COM2=/tmp/box sondrel_orphy2 ead 0 2>&1 | tr -d '\r')
case $seed in
  2.5098*) pass "sondrel_orphy2 ead 0" ;;
  *) fail "sondrel_orphy2 ead 0: $seed" ;;
esac

for page in orphy orphy-record orphy-box sondrel_orphy1; do
  [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page"
done
[ -f "$root/usr/share/bash-completion/completions/orphy" ] && pass "manual pages and completion in place"

kill "$box_pid" 2>/dev/null
wait "$box_pid" 2>/dev/null
box_pid=

# --- remove -------------------------------------------------------------------

ours=(orphy python3-orphy liborphy-dev liborphy1)
files=$(in_root dpkg -L "${ours[@]}" | sort -u)
if limit=300 in_root apt-get purge -y -q "${ours[@]}" >"$cache/apt-purge.log" 2>&1 &&
   limit=300 in_root apt-get autoremove --purge -y -q >>"$cache/apt-purge.log" 2>&1; then
  pass "apt-get purge and autoremove"
else
  tail -n 20 "$cache/apt-purge.log"
  fail "apt-get purge (log: $cache/apt-purge.log)"
fi
# Directories shared with other packages stay; anything else listed must go.
left=$(while read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  [ -d "$root$path" ] && [ -n "$(ls -A "$root$path")" ] && continue
  echo "$path"
done <<<"$files")
leftover_dirs=$(cd "$root" && ls -d usr/lib/python3/dist-packages/orphy* usr/include/orphy usr/share/doc/orphy \
  usr/lib/*/cmake/orphy 2>/dev/null)
if [ -z "$left$leftover_dirs" ]; then pass "no file of the packages left"; else fail "left behind: $left $leftover_dirs"; fi
after=$(installed)
# apt keeps what the bare system wants, directly or through another kept
# package (apt itself recommends ca-certificates, which needs openssl; the
# packages' dependencies pulled both in).
wanted=$before
kept=$(comm -13 <(echo "$before") <(echo "$after"))
changed=yes
while [ -n "$kept" ] && [ $changed = yes ]; do
  changed=no
  for package in $kept; do
    if in_root apt-cache rdepends --installed --no-suggests --no-enhances "$package" | tail -n +3 |
         sed 's/^ *|\? *//' | grep -xF -f <(echo "$wanted") >/dev/null; then
      wanted=$(printf '%s\n%s\n' "$wanted" "$package" | sort)
      kept=$(grep -vx -- "$package" <<<"$kept")
      changed=yes
    fi
  done
done
gone=$(comm -23 <(echo "$before") <(echo "$after"))
if [ -z "$kept$gone" ]; then
  pass "the packages pulled in are gone too"
else
  fail "after removal, still installed: ${kept:-none}; removed from the bare system: ${gone:-none}"
fi

finish
