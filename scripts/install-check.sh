#!/usr/bin/env bash
# Installs the library and its tools into a staging directory, moves the
# installed tree elsewhere (as onto a target's root file system), builds a
# user's program against it with pkg-config and with the CMake package, and
# runs both against the installed simulator, and the installed quorvel tool
# too.
#
# The library's port path and lock are fixed when it is built, so this build
# (build/install-check) points them into its own directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=$PWD/build/install-check
port=$build/ttyUSB2
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DQUORVEL_PORT_PATH="$port" -DQUORVEL_LOCK_PATH="$build" \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}"

rm -rf "$build/staged" "$build/moved" "$build/consumer"
cmake --install "$build" --prefix "$build/staged" >/dev/null
mv "$build/staged" "$build/moved"
prefix=$build/moved
version=$(sed -n 's/^#define QUORVEL_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  include/quorvel.h | paste -sd.)

fail() {
  echo "install check: $*" >&2
  exit 1
}

# Everything in its place.
for file in include/quorvel.h lib/quorvel.so.0 "lib/quorvel.so.$version" lib/quorvel.so \
  lib/pkgconfig/quorvel.pc lib/cmake/quorvel/quorvelConfig.cmake bin/modemsim \
  share/man/man1/modemsim.1.gz bin/quorvel share/man/man1/quorvel.1.gz \
  share/doc/quorvel0/copyright share/doc/quorvel0/changelog.gz; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ "$(readelf -d "$prefix/lib/quorvel.so.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" \
  = quorvel.so.0 ] || fail "the installed library's soname is not quorvel.so.0"
MANPATH=$prefix/share/man man -w modemsim >/dev/null || fail "man finds no modemsim page"
MANPATH=$prefix/share/man man -w quorvel >/dev/null || fail "man finds no quorvel page"

# With pkg-config: the moved tree's own quorvel.pc gives its paths.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion quorvel)" = "$version" ] || fail "pkg-config gives another version"
mkdir -p "$build/consumer"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror tests/install/consumer.c $(pkg-config --cflags --libs quorvel) \
  -Wl,-rpath,"$prefix/lib" -o "$build/consumer/with-pkg-config"

# With the CMake package.
cmake -S tests/install -B "$build/consumer/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$build/consumer/cmake" >/dev/null

source scripts/simulator.sh
start_simulator "$prefix/bin/modemsim" "$port" "$build/modemsim.log"

expected="quorvel $version
AT 1
IMEI 867698041234567"
for program in "$build/consumer/with-pkg-config" "$build/consumer/cmake/consumer"; do
  # grep reads all of ldd's output (with -q it could stop early, and ldd,
  # cut off, would fail the pipeline).
  ldd "$program" | grep "quorvel.so.0 => $prefix/lib/quorvel.so.0" >/dev/null ||
    fail "$program does not use the installed library"
  output=$("$program" | grep -v -e '^$' -e '^Inicializando') || fail "$program failed"
  [ "$output" = "$expected" ] || fail "$program printed:
$output"
  echo "$program: ok"
done
# The tool, with the moved library (an installed program finds it in the
# loader's own directories; this tree is elsewhere).
output=$(LD_LIBRARY_PATH=$prefix/lib "$prefix/bin/quorvel" --quiet info) || fail "quorvel info failed"
grep -qx "IMEI  *867698041234567" <<<"$output" || fail "quorvel info printed:
$output"
echo "$prefix/bin/quorvel: ok"
echo "install check passed: pkg-config and the CMake package, against the installed simulator"
