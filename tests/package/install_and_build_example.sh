#!/usr/bin/env bash
# Installs a build's liborphy into WORK/prefix with `cmake --install`, checks
# the installed files, and builds the example program against them twice:
# with `pkg-config --cflags --libs orphy` (WORK/read_channel_pkgconfig) and
# as a CMake project with find_package(orphy) (WORK/read_channel_cmake).
#   install_and_build_example.sh BUILD SOURCE WORK CC [TOOLCHAIN_FILE] [-- FLAGS...]
# FLAGS go to both compilations (the sanitizers of the build). A Windows
# build (TOOLCHAIN_FILE given) gets orphy.dll beside each program, where the
# loader looks first.
set -euo pipefail
build=$1 source=$2 work=$3 cc=$4
shift 4
toolchain=
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  toolchain=$1
  shift
fi
[ $# -gt 0 ] && shift
flags=("$@")

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

release=$(head -n 1 "$source/VERSION")
exe=
[ -n "$toolchain" ] && exe=.exe
if [ -n "$toolchain" ]; then
  wanted=(include/orphy/orphy.h bin/orphy.dll lib/liborphy.dll.a lib/orphy.def)
else
  wanted=(include/orphy/orphy.h lib/liborphy.so lib/liborphy.so.${release%%.*} lib/liborphy.so.$release)
fi
wanted+=(lib/pkgconfig/orphy.pc lib/cmake/orphy/orphyConfig.cmake lib/cmake/orphy/orphyConfigVersion.cmake
         lib/cmake/orphy/orphyTargets.cmake)
for file in "${wanted[@]}"; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done

export PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
version=$(pkg-config --modversion orphy)
[ "$version" = "$release" ] || { echo "pkg-config --modversion orphy: $version" >&2; exit 1; }
# shellcheck disable=SC2046 # pkg-config's words are the compiler's arguments
"$cc" -std=c89 -pedantic-errors -Wall -Wextra -Werror "${flags[@]}" "$source/examples/read_channel.c" \
  $(pkg-config --cflags --libs orphy) -o "$work/read_channel_pkgconfig$exe"

cmake_args=(-S "$source/tests/package/find_package_project" -B "$work/cmake-project" -G Ninja
            -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_C_COMPILER=$cc"
            "-DORPHY_EXAMPLE_SOURCE=$source/examples/read_channel.c" "-DCMAKE_C_FLAGS=${flags[*]}")
[ -n "$toolchain" ] && cmake_args+=("-DCMAKE_TOOLCHAIN_FILE=$toolchain")
cmake "${cmake_args[@]}" >"$work/cmake-project.log" 2>&1 &&
  cmake --build "$work/cmake-project" >>"$work/cmake-project.log" 2>&1 ||
  { cat "$work/cmake-project.log" >&2; exit 1; }
cp "$work/cmake-project/read_channel$exe" "$work/read_channel_cmake$exe"
if [ -n "$toolchain" ]; then
  cp "$prefix/bin/orphy.dll" "$work/"
else
  # The program asks for the library by its soname.
  needed=$(readelf -d "$work/read_channel_pkgconfig" | sed -n 's/.*(NEEDED).*\[\(liborphy[^]]*\)\]/\1/p')
  [ "$needed" = liborphy.so.1 ] || { echo "read_channel needs ${needed:-no liborphy}, not liborphy.so.1" >&2; exit 1; }
fi
echo "installed into $prefix; built read_channel_pkgconfig$exe and read_channel_cmake$exe"
