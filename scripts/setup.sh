#!/bin/sh
# Installs what this repository needs and the machine lacks, through the
# system's package manager, and says what it installs and why. It asks no
# question and installs nothing when all is there.
#
#   scripts/setup.sh           what the build needs: compilers, CMake, GoogleTest, libgettextpo
#   scripts/setup.sh --tests   and the peer programs that some tests run for real
#   scripts/setup.sh --windows what the Windows cross build needs besides: mingw-w64, Wine, groff
#   scripts/setup.sh --ci      the tests' peers, the Windows build's needs and what .ci/run needs
#                              besides: clang, libFuzzer, clang-format
#   scripts/setup.sh --bench   the tests' peers and what bench/run.sh needs besides: valgrind
#   scripts/setup.sh --list    prints the table below and installs nothing
#
# On Debian and Ubuntu it runs apt-get, through `sudo -n` when not root (and
# says what to run instead when sudo would ask for a password). Elsewhere it
# names the packages and exits 1.
set -eu
# The repository's root, found with the shell alone (the tests run this on a
# PATH of stub programs).
case $0 in
  */*) VORN_SETUP_ROOT=$(cd "${0%/*}/.." && pwd) ;;
  *) VORN_SETUP_ROOT=$(cd .. && pwd) ;;
esac
export VORN_SETUP_ROOT

# One row a package: the group that needs it, the package, why it is needed,
# and last a shell test that is true when what it brings is there. Add rows
# here, never a second list elsewhere. Groups: build (every build), tests (the
# peers that tests run; a test whose peer is missing skips, and ctest names
# it), ci (.ci/run's own stages), bench (bench/run.sh), windows (the cross
# build for Windows and its tests under Wine: a group of its own, as a Linux
# build needs none of it and it is large, and a Windows build needs none of
# the tests' peers, which run in the Linux build). A package name
# starting "npm:" is installed with npm, which must have a row of its own
# above it; one starting "npm-ci:" names a folder of this repository whose
# package-lock.json npm ci installs there.
packages=$(cat <<'TABLE'
build|g++|the C++20 compiler|command -v g++
build|cmake|configures the build and runs the tests (ctest)|command -v cmake
build|make|the build tool CMake writes for by default|command -v make
build|libgtest-dev|GoogleTest, which every unit and end-to-end test is written in|test -f /usr/include/gtest/gtest.h
build|libgettextpo-dev|gettext's PO library: langtool po reads and writes PO files with it (left out without it)|test -f /usr/include/gettext-po.h
tests|gettext|the PO tests hold langtool po against msgfmt, msgcat and msgmerge|command -v msgmerge && command -v msgfmt && command -v msgcat
tests|universal-ctags|siglist's test over real C holds its listing against Universal Ctags|ctags --version 2>/dev/null | grep -q "Universal Ctags"
tests|strace|the failure tests make one read of a program fail with it|command -v strace
tests|dpkg-dev|the package test: cpack takes the package's Depends from dpkg-shlibdeps|command -v dpkg-shlibdeps
tests|lintian|the package test checks the Debian package with lintian|command -v lintian
tests|chromium|the report page's browser test renders it in headless Chromium|command -v chromium
tests|nodejs|the browser test runs under node|command -v node
tests|npm|the browser test's playwright-core comes with npm ci in tests/browser|command -v npm
tests|npm-ci:tests/browser|playwright-core, which drives Chromium in the browser test, as tests/browser/package-lock.json pins it|test -d "$VORN_SETUP_ROOT/tests/browser/node_modules/playwright-core"
tests|gcc|siglist --proto's test compiles real C with gcc, and the benchmark's floors are C programs|command -v gcc
ci|git|.ci/run lists our own sources with git for the format and whitespace checks|command -v git
ci|clang|.ci/run builds and tests with clang++ too, and builds the fuzz targets|command -v clang++
ci|libclang-rt-14-dev|libFuzzer and clang's sanitizer runtimes, for the fuzzing stage|ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a
ci|clang-format|.ci/run checks the house format of our sources|command -v clang-format
windows|g++-mingw-w64-x86-64-posix|the cross compiler for 64-bit Windows (cmake/mingw-w64-x86_64.cmake), with its threads|command -v x86_64-w64-mingw32-g++-posix
windows|wine|runs the Windows test programs and the zip's programs under Linux|command -v wine && command -v wineserver
windows|wine64|Wine's loader for 64-bit Windows programs, which the Windows build makes|test -x /usr/lib/wine/wine64
windows|dpkg-dev|dpkg-source unpacks Debian's googletest and gettext sources, which the Windows libraries are built from|command -v dpkg-source
windows|groff-base|renders the man pages as text for the Windows zip|command -v groff
bench|valgrind|the benchmark counts instructions with callgrind and heap blocks with memcheck|command -v valgrind
TABLE
)

usage() {
  echo "usage: scripts/setup.sh [--tests | --windows | --ci | --bench | --list]" >&2
  exit 2
}

groups=build
case ${1:-} in
  "") ;;
  --tests) groups="build tests" ;;
  --windows) groups="build windows" ;;
  --ci) groups="build tests windows ci" ;;
  --bench) groups="build tests bench" ;;
  --list)
    printf '%s\n' "$packages" | sed '/^$/d' | awk -F'|' '{ printf "%-7s %-26s %s\n", $1, $2, $3 }'
    exit 0
    ;;
  *) usage ;;
esac
[ $# -le 1 ] || usage

missing_apt=""
missing_npm=""
missing_ci=""
reasons=""
while IFS='|' read -r group package why probe; do
  [ -n "$group" ] || continue
  case " $groups " in *" $group "*) ;; *) continue ;; esac
  if sh -c "$probe" >/dev/null 2>&1; then continue; fi
  # A package that two groups need has a row in each; it is named once.
  case " $missing_apt " in *" $package "*) continue ;; esac
  case $package in
    npm:*) missing_npm="$missing_npm ${package#npm:}" ;;
    npm-ci:*) missing_ci="$missing_ci ${package#npm-ci:}" ;;
    *) missing_apt="$missing_apt $package" ;;
  esac
  reasons="$reasons  $package: $why
"
done <<EOF_TABLE
$packages
EOF_TABLE

if [ -z "$missing_apt$missing_npm$missing_ci" ]; then
  echo "setup: everything needed ($groups) is installed; nothing to do"
  exit 0
fi

printf 'setup: installing what is missing (%s):\n%s' "$groups" "$reasons"

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo -n"
else
  as_root=none
fi

if [ -n "$missing_apt" ]; then
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: no apt-get here; install these packages (or your system's equivalents) and run again:$missing_apt$missing_npm" >&2
    exit 1
  fi
  if [ "$as_root" = none ]; then
    echo "setup: installing needs root, and sudo would ask for a password; run this, then run setup again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y$missing_apt" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  $as_root apt-get update -qq
  # shellcheck disable=SC2086  # the package list is meant to split
  $as_root apt-get install -y -qq $missing_apt
fi

if [ -n "$missing_npm" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: npm is needed for:$missing_npm" >&2
    exit 1
  fi
  if [ "$as_root" = none ]; then
    echo "setup: installing needs root; run: sudo npm install --global$missing_npm" >&2
    exit 1
  fi
  # shellcheck disable=SC2086
  $as_root npm install --global --no-fund --no-audit $missing_npm
fi
for folder in $missing_ci; do
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: npm is needed for npm ci in $folder" >&2
    exit 1
  fi
  npm ci --prefix "$VORN_SETUP_ROOT/$folder" --no-audit --no-fund
done
echo "setup: done"
