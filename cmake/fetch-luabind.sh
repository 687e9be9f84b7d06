#!/usr/bin/env bash
# Fetches Debian's source package of luabind into a directory of the build
# tree, through a private apt configuration made from this machine's own
# package sources with "deb-src" in place of "deb". apt checks the signatures
# of the archive and the checksums of every file it downloads; dpkg-source
# (dpkg-dev) unpacks the package and applies Debian's patches.
#
# Usage: fetch-luabind.sh <destination directory> <source package version>
# On success the unpacked tree is <destination>/source (with luabind/, src/
# and LICENSE.txt). Nothing outside <destination> is written.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <destination directory> <version>" >&2
  exit 2
fi
DEST="$1"
VERSION="$2"

fail() {
  echo "fetch-luabind: $*" >&2
  exit 1
}

command -v apt-get >/dev/null 2>&1 || fail "apt-get is missing: luabind's source comes from Debian's source package 'luabind'"
command -v dpkg-source >/dev/null 2>&1 ||
  fail "dpkg-source is missing: install dpkg-dev (cmake/deps.sh lists it), then configure again"

mkdir -p "$DEST"
DEST="$(cd "$DEST" && pwd)"
WORK="$DEST/fetch.$$"
rm -rf "$WORK"
mkdir -p "$WORK/apt/lists/partial" "$WORK/apt/cache/archives/partial" "$WORK/apt/sources.list.d" "$WORK/unpack"
trap 'rm -rf "$WORK"' EXIT

# One-line entries: "deb [options] uri suite components" becomes "deb-src ...".
# Existing deb-src lines are kept; comments and other lines are dropped.
convert_list() {
  sed -n -E 's/^[[:space:]]*deb(-src)?([[:space:]]+)/deb-src\2/p' "$1"
}

# deb822 stanzas: a stanza whose Types include "deb" or "deb-src" gets
# "Types: deb-src"; other stanzas and disabled ones are left out.
convert_sources() {
  awk '
    function flush() {
      if (n > 0 && wanted && enabled) { for (i = 1; i <= n; i++) print lines[i]; print "" }
      n = 0; wanted = 0; enabled = 1
    }
    BEGIN { n = 0; wanted = 0; enabled = 1 }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    tolower($1) == "types:" {
      for (i = 2; i <= NF; i++) if ($i == "deb" || $i == "deb-src") wanted = 1
      lines[++n] = "Types: deb-src"; next
    }
    tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
    { lines[++n] = $0 }
    END { flush() }
  ' "$1"
}

: >"$WORK/apt/sources.list"
if [ -f /etc/apt/sources.list ]; then
  convert_list /etc/apt/sources.list >>"$WORK/apt/sources.list"
fi
count=0
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  convert_list "$f" >"$WORK/apt/sources.list.d/$(basename "$f")"
  count=$((count + 1))
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  convert_sources "$f" >"$WORK/apt/sources.list.d/$(basename "$f")"
  count=$((count + 1))
done
if [ ! -s "$WORK/apt/sources.list" ] && ! grep -q -s -E '^(deb-src|Types:)' "$WORK"/apt/sources.list.d/*; then
  fail "no package source found in /etc/apt/sources.list or /etc/apt/sources.list.d/ (.list or .sources)"
fi

APT_OPTIONS=(
  -o "Dir::Etc::SourceList=$WORK/apt/sources.list"
  -o "Dir::Etc::SourceParts=$WORK/apt/sources.list.d"
  -o "Dir::State::Lists=$WORK/apt/lists"
  -o "Dir::Cache=$WORK/apt/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Get::Only-Source=1"
  -q
)
# apt's download sandbox user cannot write into a build tree owned by root or
# by the developer; the downloads are still checked against the signed index.
if [ "$(id -u)" -eq 0 ]; then
  APT_OPTIONS+=(-o "APT::Sandbox::User=root")
fi

OFFLINE_HINT="It needs network access to the Debian mirror named in this machine's /etc/apt/sources.list or
/etc/apt/sources.list.d/ (a CI machine uses its own apt sources), and the bookworm source package luabind $VERSION."

# A failing extra repository only gives warnings here; the source command
# below fails when the package itself is out of reach.
apt-get "${APT_OPTIONS[@]}" update >"$WORK/update.log" 2>&1 || true
if ! grep -q -E '^(Hit|Get):' "$WORK/update.log"; then
  cat "$WORK/update.log" >&2
  fail "could not read any source index (offline?). $OFFLINE_HINT"
fi

if ! (cd "$WORK/unpack" && apt-get "${APT_OPTIONS[@]}" source "luabind=$VERSION") >"$WORK/source.log" 2>&1; then
  cat "$WORK/update.log" "$WORK/source.log" >&2
  fail "'apt-get source luabind=$VERSION' failed (see above). $OFFLINE_HINT"
fi

unpacked="$(find "$WORK/unpack" -mindepth 1 -maxdepth 1 -type d -name 'luabind-*' | head -n 1)"
if [ -z "$unpacked" ] || [ ! -d "$unpacked/luabind" ] || [ ! -d "$unpacked/src" ]; then
  cat "$WORK/source.log" >&2
  fail "the source package did not unpack into luabind-*/ with luabind/ and src/"
fi

rm -rf "$DEST/source"
mv "$unpacked" "$DEST/source"
echo "$VERSION" >"$DEST/source/.varn-fetched"
echo "fetch-luabind: luabind $VERSION unpacked into $DEST/source"
