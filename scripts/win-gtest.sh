#!/bin/sh
# Builds GoogleTest for 64-bit Windows from Debian's googletest source, with
# the mingw-w64 toolchain of the cross build, and installs it into PREFIX:
#
#   scripts/win-gtest.sh PREFIX
#
# PREFIX is the cross build's folder of Windows libraries (VORN_WIN_DEPS; the
# Windows configure runs this script itself when
# PREFIX/lib/cmake/GTest/GTestConfig.cmake is missing). Every library built
# for the cross build keeps one layout there, libgettextpo's
# (scripts/gettextpo-win.sh) too:
#   PREFIX/include, PREFIX/lib, PREFIX/lib/cmake   what it installs
#   PREFIX/.work/src/PACKAGE   Debian's source, unpacked by scripts/debian-source.sh
#   PREFIX/.work/...           its build tree
# VORN_JOBS (default 3) is the number of compile jobs. A run that fails
# leaves no GTestConfig.cmake, so the next configure tries again.
set -eu
[ $# -eq 1 ] || { echo "usage: scripts/win-gtest.sh PREFIX" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
work=$prefix/.work

sh "$root/scripts/debian-source.sh" "$work/src" googletest
build=$work/build-googletest
rm -rf "$build"
# Static libraries only (the test programs are linked -static), without
# gmock, which no test uses.
cmake -S "$work/src/googletest" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF -DINSTALL_GTEST=ON >/dev/null
cmake --build "$build" -j "${VORN_JOBS:-3}" >/dev/null
cmake --install "$build" >/dev/null
rm -rf "$build"
echo "win-gtest: GoogleTest $(sed -n '1s/^googletest (\([^)]*\)).*/\1/p' "$work/src/googletest/debian/changelog") in $prefix"
