#!/usr/bin/env bash
# The bash completion of orphy, run in bash as Tab runs it, with bash-completion
# loaded and the build's orphy: each case is the words on the line (the last
# one being completed) and what must be offered.
#   completion_test.sh COMPLETION_FILE ORPHY_BIN_DIR
set -o pipefail  # not -u: bash-completion itself is not written for it
completion=$(realpath "$1") bin=$2
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$completion"
export PATH=$(realpath "$bin"):$PATH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A port `orphy ports` lists: Com3: of this process leads to it.
ln -s /dev/null "$work/box-link"
export ORPHY_COM3=$work/box-link
mkdir "$work/files"
touch "$work/files/run.csv" "$work/files/run.svg"
cd "$work/files" || exit 1

passed=0 failed=0
# complete_case MODE 'WORDS...' WORD... : MODE is "is" (exactly these words,
# in any order), "has" (at least these) or "none" (nothing offered). The line
# is the words with spaces between, or $line where bash splits at = or :.
complete_case() {
  local mode=$1 wanted=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=${line:-"${COMP_WORDS[*]}"}
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local errors
  errors=$(_orphy "${COMP_WORDS[0]}" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]:-}" 2>&1 >/dev/null)
  _orphy "${COMP_WORDS[0]}" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]:-}" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u | tr '\n' ' ')
  local want
  want=$(printf '%s\n' $wanted | sort -u | tr '\n' ' ')
  local ok=yes
  case $mode in
    is) [ "$got" = "$want" ] || ok=no ;;
    has) for w in $wanted; do [[ " $got" == *" $w "* ]] || ok=no; done ;;
    none) [ -z "$got" ] || ok=no ;;
  esac
  [ -z "$errors" ] || ok=no
  if [ $ok = yes ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: [${COMP_WORDS[*]}] $mode '$wanted': got '$got'${errors:+, stderr: $errors}"
  fi
}

complete_case has  'ports read set record plot' orphy ''
complete_case is   'read record'                orphy re
complete_case is   '--help --version'           orphy --
complete_case is   'record'                     orphy --port x rec
complete_case is   '--for --format'             orphy record --fo
complete_case is   '--format'                   orphy record --form
complete_case has  '--channels --every --port --view' orphy record --
complete_case is   '--raw'                      orphy read --r
complete_case is   'csv tsv csv-semicolon'      orphy record --format ''
complete_case is   'csv-semicolon'              orphy record --format csv-
line='orphy record --format=' complete_case is 'csv tsv csv-semicolon' orphy record --format = ''
line='orphy record --format=t' complete_case is 'tsv' orphy record --format = t
line='orphy read --port=Com4' complete_case is 'Com4:' orphy read --port = Com4
complete_case none ''                           orphy record --every ''
complete_case has  "Com1: Com5: $work/box-link" orphy record --port ''
complete_case is   "$work/box-link"             orphy read --port "$work/box"
complete_case is   'Com1: Com2: Com3: Com4: Com5:' orphy set --port Com
complete_case is   'run.csv run.svg'            orphy record --channels A0 -o ''
complete_case is   'run.svg'                    orphy record --plot run.s
complete_case is   'run.csv run.svg'            orphy plot ''
complete_case is   '--help --version'           orphy nonsense --
complete_case none ''                           "$work/no-orphy-here" ''
complete_case none ''                           "$work/no-orphy-here" record --

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
