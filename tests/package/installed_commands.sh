#!/usr/bin/env bash
# What `cmake --install` put in PREFIX beside the library: the commands, the
# manual pages (when the build made them) and the completion, and an
# installed orphy that runs, finds its live view and says the build's version.
#   installed_commands.sh PREFIX VERSION MAN_PAGES(yes|no) VIEW(beside|inside)
set -uo pipefail
prefix=$1 version=$2 man_pages=$3 view=$4
passed=0 failed=0
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
pass() { passed=$((passed + 1)); }

wanted=(bin/orphy bin/orphy-box share/bash-completion/completions/orphy)
for port in 1 2 3 4 5; do wanted+=("bin/sondrel_orphy$port"); done
[ "$view" = beside ] && wanted+=(bin/orphy-view)
if [ "$man_pages" = yes ]; then
  wanted+=(share/man/man1/orphy.1 share/man/man1/orphy-record.1 share/man/man1/orphy-box.1
           share/man/man1/sondrel_orphy1.1 share/man/man1/sondrel_orphy5.1)
fi
for file in "${wanted[@]}"; do
  if [ -e "$prefix/$file" ]; then pass; else fail "not installed: $file"; fi
done
for program in "$prefix"/bin/*; do
  [ -x "$program" ] || fail "not executable: $program"
done

said=$("$prefix/bin/orphy" --version)
if [ "$said" = "orphy $version" ]; then pass; else fail "installed orphy --version: '$said'"; fi

# --view from the installed orphy reaches the live view, which then meets
# the missing port (1), rather than stopping for want of orphy-view (2).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$prefix/bin/orphy" record --channels A0 --every 1 --samples 1 --view --port "$work/no-port" >/dev/null 2>"$work/err"
status=$?
if [ $status -eq 1 ] && grep -q "no such port" "$work/err"; then
  pass
else
  fail "installed orphy record --view: exit $status: $(cat "$work/err")"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
