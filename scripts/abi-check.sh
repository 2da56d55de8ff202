#!/usr/bin/env bash
# The library's ABI against the stored description of the last release,
# tests/abi/quorvel-<version>.abi (libabigail's abidw and abidiff, from
# Debian's abigail-tools).
#   scripts/abi-check.sh LIBRARY [CC]            compare
#   scripts/abi-check.sh --update LIBRARY [CC]   store the description anew
#                                                (for a release)
# The ABI is read from the public header: every export is compiled as a stub
# with its declaration in C, with debug information, into a library with
# LIBRARY's soname, whose description abidw writes. (The library's own
# debug information names the exports' parameters through an alias template,
# std::type_identity_t, whose instances libabigail cannot tell apart; that
# the library exports exactly the header's functions is checked beside it,
# tests/abi/check_exports.cmake, and dpkg-gensymbols checks it for the
# packages.) Any change of an export, of a type reachable from one (the
# records, ModemOps) fails, unless the version says so:
#   - exports added, nothing else changed: the minor version is above the
#     baseline's;
#   - anything else: the soname is another than the baseline's.
# HEADER (environment) names another header, for showing that the check bites.
set -euo pipefail
cd "$(dirname "$0")/.."

update=no
if [ "${1:-}" = --update ]; then
  update=yes
  shift
fi
library=${1:?usage: $0 [--update] LIBRARY [CC]}
cc=${2:-cc}
header=${HEADER:-include/quorvel.h}
for tool in abidw abidiff; do
  command -v "$tool" >/dev/null || { echo "abi check: no $tool (scripts/setup.sh installs abigail-tools)" >&2; exit 1; }
done

version_of() {
  sed -n 's/^#define QUORVEL_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$1" | paste -sd.
}
version=$(version_of include/quorvel.h)
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ -n "$soname" ] || { echo "abi check: $library has no soname" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/include"
cp "$header" "$work/include/quorvel.h"
python3 docs/reference/pages.py stubs "$work/include/quorvel.h" "$work/stubs.c"
"$cc" -std=c11 -g -O0 -fPIC -shared -Wl,-soname,"$soname" -I"$work/include" \
  -o "$work/$soname" "$work/stubs.c"
abidw --no-corpus-path --no-comp-dir-path --headers-dir "$work/include" \
  --out-file "$work/current.abi" "$work/$soname"

if [ "$update" = yes ]; then
  rm -f tests/abi/quorvel-*.abi
  cp "$work/current.abi" "tests/abi/quorvel-$version.abi"
  echo "abi check: stored tests/abi/quorvel-$version.abi"
  exit 0
fi

baselines=(tests/abi/quorvel-*.abi)
[ "${#baselines[@]}" -eq 1 ] && [ -e "${baselines[0]}" ] ||
  { echo "abi check: not one tests/abi/quorvel-*.abi" >&2; exit 1; }
baseline=${baselines[0]}
baseline_version=${baseline#tests/abi/quorvel-}
baseline_version=${baseline_version%.abi}
baseline_soname=$(sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$baseline")

status=0
abidiff --no-show-locs --harmless "$baseline" "$work/current.abi" >"$work/report" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  echo "abi check: the ABI of $baseline_version, unchanged"
  exit 0
fi
cat "$work/report"
if ((status & 3)); then
  echo "abi check: abidiff failed ($status)" >&2
  exit 1
fi
if [ "$soname" != "$baseline_soname" ]; then
  echo "abi check: the ABI changed, and so did the soname ($baseline_soname to $soname):" \
    "store a new baseline (scripts/abi-check.sh --update)"
  exit 0
fi
only_added=no
if (((status & 8) == 0)) &&
  grep -q '^Functions changes summary: 0 Removed, 0 Changed' "$work/report" &&
  grep -q '^Variables changes summary: 0 Removed, 0 Changed' "$work/report"; then
  only_added=yes
fi
IFS=. read -r major minor _ <<<"$version"
IFS=. read -r base_major base_minor _ <<<"$baseline_version"
if [ "$only_added" = yes ]; then
  if [ "$major" -gt "$base_major" ] || { [ "$major" -eq "$base_major" ] && [ "$minor" -gt "$base_minor" ]; }; then
    echo "abi check: exports added, and version $version is above $baseline_version"
    exit 0
  fi
  echo "abi check: exports added: raise the minor version above $baseline_version" >&2
  exit 1
fi
echo "abi check: the ABI of $soname changed: that needs another soname than $soname" >&2
exit 1
