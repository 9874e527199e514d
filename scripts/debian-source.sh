#!/bin/sh
# Fetches the Debian source of packages and unpacks it, for the Windows
# build: GoogleTest and gettext's PO library are built from Debian's own
# sources, so they match the versions the Linux build links.
#
#   scripts/debian-source.sh DEST PACKAGE...
#
# Each PACKAGE ends up unpacked (Debian's patches applied) in DEST/PACKAGE;
# one already there is left as it is. apt-get reads a source list of our own
# (deb-src of the release this machine runs) with lists kept in DEST/.apt,
# so the machine's own apt configuration is neither needed nor changed.
set -eu
[ $# -ge 2 ] || { echo "usage: scripts/debian-source.sh DEST PACKAGE..." >&2; exit 2; }
dest=$1
shift
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

. /etc/os-release
suite=${VERSION_CODENAME:?no release codename in /etc/os-release}
state=$dest/.apt
mkdir -p "$state/lists/partial" "$state/archives/partial"
cat >"$state/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main
LIST

apt_opts="-o Dir::Etc::SourceList=$state/sources.list -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$state/lists -o Dir::Cache::Archives=$state/archives -o APT::Sandbox::User=root"
fresh=""
for package in "$@"; do
  if [ -d "$dest/$package" ]; then continue; fi
  if [ -z "$fresh" ]; then
    # shellcheck disable=SC2086 # the options are words of their own
    apt-get $apt_opts -qq update
    fresh=yes
  fi
  work=$dest/.fetch-$package
  rm -rf "$work"
  mkdir -p "$work"
  # shellcheck disable=SC2086
  (cd "$work" && apt-get $apt_opts -qq source --download-only "$package")
  dsc=$(ls "$work"/*.dsc)
  dpkg-source --no-check -x "$dsc" "$work/tree" >/dev/null
  mv "$work/tree" "$dest/$package"
  rm -rf "$work"
  echo "debian-source: $package in $dest/$package"
done
