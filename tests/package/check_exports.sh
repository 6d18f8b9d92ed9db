#!/usr/bin/env bash
# The library exports exactly the functions that orphy.h declares, and no
# other name.
#   check_exports.sh elf LIBRARY HEADER           liborphy.so: also its soname
#                                                 and the ORPHY_1 version
#   check_exports.sh pe LIBRARY HEADER OBJDUMP    orphy.dll: also that it
#                                                 imports system DLLs only
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 elf|pe LIBRARY HEADER [OBJDUMP]" >&2
  exit 2
fi
kind=$1 library=$2 header=$3 objdump=${4:-objdump}
faults=0
fault() {
  echo "check_exports: $*" >&2
  faults=$((faults + 1))
}

declared=$(grep -oE 'ORPHY_API [^(;]*\<orphy_[a-z0-9_]+\(' "$header" | grep -oE 'orphy_[a-z0-9_]+\($' | tr -d '(' | sort -u)
[ -n "$declared" ] || fault "no ORPHY_API function found in $header"

case $kind in
  elf)
    table=$(nm -D --defined-only "$library") || { fault "nm failed on $library"; exit 1; }
    exported=$(awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' <<<"$table" | sort -u)
    nodes=$(awk '$2 == "A" { print $3 }' <<<"$table" | sort -u)
    [ "$nodes" = ORPHY_1 ] || fault "version nodes: ${nodes:-none}, expected ORPHY_1"
    unversioned=$(awk '$2 != "A" && $3 !~ /@@ORPHY_1$/ { print $3 }' <<<"$table")
    [ -z "$unversioned" ] || fault "not in version ORPHY_1: $unversioned"
    soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = liborphy.so.1 ] || fault "soname ${soname:-missing}, expected liborphy.so.1"
    ;;
  pe)
    dump=$("$objdump" -p "$library") || { fault "$objdump failed on $library"; exit 1; }
    exported=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -En 's/^[[:space:]]+\[ *[0-9]+\] ([^ ]+)$/\1/p' | sort -u)
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
    for dll in $imports; do
      case $dll in
        kernel32.dll | advapi32.dll | msvcrt.dll | ntdll.dll | user32.dll | setupapi.dll | winmm.dll) ;;
        *) fault "imports $dll, which is no system DLL" ;;
      esac
    done
    ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac

missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
[ -z "$missing" ] || fault "declared but not exported: $(echo $missing)"
[ -z "$extra" ] || fault "exported but not declared: $(echo $extra)"
echo "$(wc -w <<<"$exported") names exported, $faults faults"
[ "$faults" -eq 0 ]
