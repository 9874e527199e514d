#!/bin/sh
# Builds GoogleTest for 64-bit Windows from Debian's googletest source, with
# the mingw-w64 toolchain of the cross build, and installs it into PREFIX:
#
#   scripts/win-gtest.sh PREFIX [JOBS]
#
# PREFIX is the cross build's folder of Windows libraries (the Windows
# configure names it VORN_WIN_DEPS and runs this script itself when
# PREFIX/lib/cmake/GTest/GTestConfig.cmake is missing). Its layout, which every
# library built for the cross build keeps:
#   PREFIX/src/PACKAGE     Debian's source, unpacked by scripts/debian-source.sh
#   PREFIX/work/PACKAGE    the library's own build folder
#   PREFIX/include, PREFIX/lib, PREFIX/lib/cmake   what it installs
# A run that fails leaves no GTestConfig.cmake, so the next configure tries again.
set -eu
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: scripts/win-gtest.sh PREFIX [JOBS]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
jobs=${2:-3}

"$root/scripts/debian-source.sh" "$prefix/src" googletest
work=$prefix/work/googletest
rm -rf "$work"
# Static libraries only (the test programs are linked -static), without
# gmock, which no test uses.
cmake -S "$prefix/src/googletest" -B "$work" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF -DINSTALL_GTEST=ON >/dev/null
cmake --build "$work" -j "$jobs" >/dev/null
cmake --install "$work" >/dev/null
rm -rf "$work"
echo "win-gtest: GoogleTest $(sed -n '1s/^googletest (\([^)]*\)).*/\1/p' "$prefix/src/googletest/debian/changelog") in $prefix"
