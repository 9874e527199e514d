#!/bin/sh
# Builds gettext's PO library (libgettextpo, static) for 64-bit Windows from
# Debian's gettext source, for langtool's PO bridge in the cross build.
#
#   scripts/gettextpo-win.sh PREFIX [WORK]
#
# PREFIX gets include/gettext-po.h and lib/libgettextpo.a (the folder the
# cross build is pointed at); WORK (default PREFIX/.work) holds the source
# and the build tree. A PREFIX that already holds the library of this very
# source is left as it is, so a second run costs nothing.
#
# Only gettext-tools is configured, with everything libgettextpo does not
# use turned off, and only its libgettextpo folder is built. There is no
# iconv on Windows: without it the library reads and writes PO files in the
# bytes they hold, which is what langtool gives it (UTF-8; langtool converts
# the board's code page itself).
set -eu
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: scripts/gettextpo-win.sh PREFIX [WORK]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
work=${2:-$prefix/.work}
mkdir -p "$work"
work=$(cd "$work" && pwd)
host=x86_64-w64-mingw32

sh "$here/debian-source.sh" "$work/src" gettext
# Debian's patches touch configure.ac and Makefile.am files, which would have
# make run automake and autoconf again; what they change (libtextstyle and
# Java in the tools) is no part of libgettextpo, so one time stamp for every
# file keeps the generated files as they came.
src=$work/src/gettext
[ -f "$src/.one-stamp" ] || { find "$src" -exec touch -h -d @1600000000 {} + && touch "$src/.one-stamp"; }
version=$(sed -n '1s/^gettext (\([^)]*\)).*/\1/p' "$src/debian/changelog")
stamp=$prefix/lib/libgettextpo.stamp
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version $host" ] && [ -f "$prefix/lib/libgettextpo.a" ] &&
  [ -f "$prefix/include/gettext-po.h" ]; then
  echo "gettextpo-win: libgettextpo $version for $host is in $prefix"
  exit 0
fi

build=$work/build
rm -rf "$build"
mkdir -p "$build"
jobs=${VORN_JOBS:-3}
start=$(date +%s)
# The options: no configure of the examples folder (--no-recursion), a
# static library, no native language support (langtool prints its own
# messages), no iconv (am_cv_func_iconv=no stops configure taking one it
# finds by chance), threads of Windows' own (no winpthread in the lock the
# library keeps), and none of the tools' optional parts.
(cd "$build" && "$src/gettext-tools/configure" -q --no-recursion --host=$host --prefix="$prefix" \
  CC=$host-gcc-posix CXX=$host-g++-posix CFLAGS="-O2" \
  --disable-dependency-tracking --disable-shared --enable-static --disable-nls --disable-java --disable-csharp --disable-c++ \
  --disable-openmp --disable-acl --disable-xattr --disable-curses --disable-rpath --enable-threads=windows \
  --without-libiconv-prefix --without-libintl-prefix --without-libunistring-prefix --without-libxml2-prefix \
  --without-libtextstyle-prefix --with-included-libunistring --with-included-libxml \
  --without-emacs --without-git --without-bzip2 --without-xz \
  am_cv_func_iconv=no am_cv_proto_iconv_arg1="" >/dev/null)
configured=$(date +%s)
make -s -C "$build/libgettextpo" -j "$jobs" >/dev/null
make -s -C "$build/libgettextpo" install-libLTLIBRARIES install-nodist_includeHEADERS >/dev/null
rm -f "$prefix/lib/libgettextpo.la"  # libtool's record: CMake links the archive itself
echo "$version $host" >"$stamp"
done=$(date +%s)
echo "gettextpo-win: libgettextpo $version for $host in $prefix" \
  "(configure $((configured - start)) s, build $((done - configured)) s)"
