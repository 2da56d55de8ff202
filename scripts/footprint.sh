#!/usr/bin/env bash
# The library of a build as it ships: the libraries it needs at run time and
# its size once stripped (strip, then stat).
#   scripts/footprint.sh BUILD [TARGET]   TARGET: x86-64 (the default),
#                                         armhf, arm64 or mipsel
# Fails when the library needs anything but the C library and the dynamic
# loader, or when the x86-64 library of a Release build passes 96 KiB (98,304
# bytes) stripped, or when a Release build's size is not the one the README's
# table gives for its target; other builds are checked for what they need
# only.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: $0 BUILD [x86-64|armhf|arm64|mipsel]}
target=${2:-x86-64}
declare -A strip=([x86-64]=strip [armhf]=arm-linux-gnueabihf-strip
  [arm64]=aarch64-linux-gnu-strip [mipsel]=mipsel-linux-gnu-strip)
[ -n "${strip[$target]:-}" ] || { echo "footprint: unknown target $target" >&2; exit 2; }
limit=98304

library=$build/quorvel.so.0
[ -e "$library" ] || { echo "footprint: no $library" >&2; exit 1; }
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | paste -sd' ')
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
"${strip[$target]}" -o "$stripped" "$library"
size=$(stat -c %s "$stripped")
echo "$target: $size bytes stripped; needs $needed"

status=0
for name in $needed; do
  case $name in
    libc.so.6 | ld-linux*.so.* | ld.so.1) ;;
    *)
      echo "footprint: the library needs $name, beyond the C runtime" >&2
      status=1
      ;;
  esac
done
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ "$target" = x86-64 ] && [ "$build_type" = Release ] && [ "$size" -gt "$limit" ]; then
  echo "footprint: $size bytes stripped, over the $limit bytes (96 KiB) allowed" >&2
  status=1
fi
# The README's table of sizes ("| armhf | 71,096 |") is this script's.
row=$(grep -E "^\| $target \| [0-9,]+ \|$" README.md || true)
if [ -n "$row" ] && [ "$build_type" = Release ]; then
  written=$(sed -E 's/^\| [^|]+ \| ([0-9,]+) \|$/\1/' <<<"$row" | tr -d ,)
  if [ "$written" != "$size" ]; then
    grouped=$(sed -E ':a;s/([0-9])([0-9]{3})($|,)/\1,\2\3/;ta' <<<"$size")
    echo "footprint: README.md gives $written bytes for $target; write $grouped" >&2
    status=1
  fi
fi
exit $status
