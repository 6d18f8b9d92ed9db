#!/usr/bin/env bash
# The manual pages of a build say what its programs say: every program and
# every subcommand `orphy --help` lists has a page, each page carries the
# version `orphy --version` prints, and the options a page names are exactly
# those its program's --help names. A page edited out of step (one option
# dropped) must be caught too.
#   man_pages_match_help.sh MAN_DIR BIN_DIR
set -uo pipefail
man_dir=$1 bin=$2
passed=0 failed=0
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
pass() { passed=$((passed + 1)); }

# The --words of a text, one a line, sorted, each as often as it occurs.
option_words() { grep -oE -- '--[a-z][a-z0-9-]*' | sort; }
# A page's text as written: roff's \- is a hyphen, font escapes go.
page_text() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$1"; }

version=$("$bin/orphy" --version | awk '{ print $2 }')

# same_options PAGE COMMAND...: 0 when the page names the options its command's output names.
same_options() {
  local page=$1
  shift
  diff <("$@" 2>&1 | option_words) <(page_text "$page" | option_words)
}

check() {  # check PAGE COMMAND...
  local page=$1
  if [ ! -f "$page" ]; then
    fail "no page $page for: ${*:2}"
    return
  fi
  if ! grep -m 1 '^\.TH' "$page" | grep "\"orphy $version\"" >/dev/null; then
    fail "$page: not of version $version: $(grep -m1 '^\.TH' "$page")"
    return
  fi
  local difference
  if difference=$(same_options "$@"); then
    pass
  else
    fail "$page and ${*:2} differ (< program, > page):"$'\n'"$difference"
  fi
}

subcommands=$("$bin/orphy" --help | awk '/^Subcommands:/ { on = 1; next } on && /^$/ { on = 0 } on { print $1 }')
[ -n "$subcommands" ] || fail "orphy --help lists no subcommand"
check "$man_dir/orphy.1" "$bin/orphy" --help
for sub in $subcommands; do
  check "$man_dir/orphy-$sub.1" "$bin/orphy" "$sub" --help
done
check "$man_dir/orphy-box.1" "$bin/orphy-box" --help

# The original programs have no options: their page carries their usage text,
# line for line.
for port in 1 2 3 4 5; do
  page=$man_dir/sondrel_orphy$port.1
  [ -x "$bin/sondrel_orphy$port" ] || continue
  [ -f "$page" ] || { fail "no page $page"; continue; }
  missing=$("$bin/sondrel_orphy$port" 2>/dev/null | while IFS= read -r line; do
    page_text "$page" | grep -F -- "$line" >/dev/null || echo "$line"
  done)
  if [ -z "$missing" ]; then pass; else fail "$page lacks: $missing"; fi
done

# The comparison itself: a page with one option line removed must differ.
stale=$(mktemp)
trap 'rm -f "$stale"' EXIT
grep -v -- '^\\fB\\-\\-raw' "$man_dir/orphy-read.1" >"$stale"
if same_options "$stale" "$bin/orphy" read --help >/dev/null; then
  fail "a page without --raw was taken for orphy read's"
else
  pass
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
