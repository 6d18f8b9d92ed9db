#!/usr/bin/env bash
# Writes the manual pages of the commands from their own --help (help2man),
# so that a page says what the program it documents says:
# orphy.1 and orphy-SUBCOMMAND.1 for each subcommand its --help lists,
# orphy-box.1, and sondrel_orphyN.1 for each original program present.
#   make_man_pages.sh BIN_DIR OUT_DIR VERSION DEVICE1 .. DEVICE5
# DEVICEn: the path Comn: opens in this build (ORPHY_SERIAL_DEVICES).
# Set SOURCE_DATE_EPOCH for the same pages on every build of a release.
set -euo pipefail
bin=$1 out=$2 version=$3
shift 3
devices=("$@")
[ ${#devices[@]} -eq 5 ] || { echo "make_man_pages.sh: five device paths wanted, got ${#devices[@]}" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

page() {  # page NAME PROGRAM SUMMARY [help2man options...]
  local name=$1 program=$2 summary=$3
  shift 3
  help2man --no-info --section=1 --source="orphy $version" --version-string="$version" \
    --name="$summary" "$@" --output="$out/$name.1" "$program"
}

# The subcommands, as `orphy --help` lists them under "Subcommands:".
subcommands() {
  "$bin/orphy" --help | awk '/^Subcommands:/ { on = 1; next } on && /^$/ { on = 0 } on { print $1 }'
}

if [ -x "$bin/orphy" ]; then
  see_also=$work/orphy.h2m
  printf '[SEE ALSO]\n' >"$see_also"
  for sub in $(subcommands); do
    # help2man names a page after the program it runs: a stand-in called
    # orphy-SUB that is `orphy SUB`.
    stand_in=$work/orphy-$sub
    printf '#!/bin/sh\n"%s" %s "$@" | "%s"\n' "$bin/orphy" "$sub" "$here/examples_apart.sh" >"$stand_in"
    chmod +x "$stand_in"
    summary=$("$bin/orphy" "$sub" --help | sed -n 1p)
    printf '[SEE ALSO]\n.BR orphy (1)\n' >"$work/orphy-$sub.h2m"
    page "orphy-$sub" "$stand_in" "$summary" --include="$work/orphy-$sub.h2m"
    printf '.BR orphy\\-%s (1),\n' "$sub" >>"$see_also"
  done
  printf '.BR orphy\\-box (1)\n' >>"$see_also"
  summary=$("$bin/orphy" --help | sed -n 1p | sed 's/^orphy: *//; s/\.$//')
  page orphy "$bin/orphy" "$summary" --include="$see_also"
fi

if [ -x "$bin/orphy-box" ]; then
  page orphy-box "$bin/orphy-box" "play the Orphy GTS box on a pseudo-terminal, for tests without one" \
    --include="$here/orphy-box.h2m"
fi

for port in 1 2 3 4 5; do
  program=$bin/sondrel_orphy$port
  [ -x "$program" ] || continue
  # It has no --help: without arguments it prints its usage text.
  stand_in=$work/sondrel_orphy$port
  printf '#!/bin/sh\n"%s" | sed G\n' "$program" >"$stand_in"
  chmod +x "$stand_in"
  sed "s|@PORT@|$port|g; s|@DEVICE@|${devices[port - 1]}|g" "$here/sondrel_orphy.h2m.in" >"$work/sondrel_orphy$port.h2m"
  page "sondrel_orphy$port" "$stand_in" "the original Orphy GTS program for Com$port:" \
    --include="$work/sondrel_orphy$port.h2m"
done
