#!/usr/bin/env bash
# Installs the library and its tools into a staging directory, moves the
# installed tree elsewhere (as onto a target's root file system), builds a
# user's program against it with pkg-config and with the CMake package, and
# runs both against the installed simulator, and the installed quorvel tool
# too. Then installs into /usr/local, in a mount namespace where a scratch
# directory stands for /usr/local and the loader's cache, and runs a program
# built there without LD_LIBRARY_PATH or an rpath, after ldconfig.
#
# The library's port path and lock are fixed when it is built, so this build
# (build/install-check) points them into its own directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=$PWD/build/install-check
port=$build/ttyUSB2
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -UQUORVEL_PORT_PATH -UQUORVEL_LOCK_PATH -UQUORVEL_LOCK_PROJECT \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}"

rm -rf "$build/staged" "$build/moved" "$build/consumer"
cmake --install "$build" --prefix "$build/staged" --strip >/dev/null
mv "$build/staged" "$build/moved"
prefix=$build/moved
version=$(sed -n 's/^#define QUORVEL_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  include/quorvel.h | paste -sd.)

fail() {
  echo "install check: $*" >&2
  exit 1
}

# Everything in its place.
for file in include/quorvel.h lib/quorvel.so.0 "lib/libquorvel.so.$version" lib/quorvel.so \
  lib/pkgconfig/quorvel.pc lib/cmake/quorvel/quorvelConfig.cmake bin/modemsim \
  share/man/man3/quorvel_getInfoTdd_wRetry.3.gz share/man/man7/quorvel.7.gz \
  share/man/man1/modemsim.1.gz bin/quorvel share/man/man1/quorvel.1.gz \
  share/doc/quorvel0/copyright share/doc/quorvel0/changelog.gz; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ "$(readelf -d "$prefix/lib/quorvel.so.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" \
  = quorvel.so.0 ] || fail "the installed library's soname is not quorvel.so.0"
file -L "$prefix/lib/quorvel.so.0" | grep -q ', stripped' || fail "the installed library is not stripped"
file "$prefix/bin/quorvel" | grep -q ', stripped' || fail "the installed quorvel is not stripped"
MANPATH=$prefix/share/man man -w modemsim >/dev/null || fail "man finds no modemsim page"
MANPATH=$prefix/share/man man -w quorvel >/dev/null || fail "man finds no quorvel page"
MANPATH=$prefix/share/man man -w 3 quorvel_setPINEnable_wRetry >/dev/null ||
  fail "man finds no page for quorvel_setPINEnable_wRetry"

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
# The built-in port is the board's: the environment names the simulator's,
# and a lock of this build's own.
export QUORVEL_PORT=$port QUORVEL_LOCK_PATH=$build QUORVEL_LOCK_PROJECT=213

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

# In /usr/local, as a board's own build installs it: ldconfig caches the
# library (its file is named lib*.so*, the only names ldconfig looks at), so
# a program built against it loads it with nothing set, and the host's
# settings file names the port and the lock. The namespace's mounts are its
# own: the machine's /usr/local, loader cache and /etc are never touched.
unset QUORVEL_PORT QUORVEL_LOCK_PATH QUORVEL_LOCK_PROJECT
scratch=$build/usr-local
mkdir -p "$scratch"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
output=$(unshare "${as_root[@]}" --mount --propagation private env build="$build" \
  scratch="$scratch" port="$port" bash -euo pipefail -c '
  # Memory for /usr/local and the cache; /etc seen through an overlay, so
  # that ldconfig can write its cache there.
  mount -t tmpfs scratch "$scratch"
  mkdir "$scratch/etc" "$scratch/work"
  mount -t tmpfs usr-local /usr/local
  mount -t tmpfs ldconfig /var/cache/ldconfig
  mount -t overlay etc -o lowerdir=/etc,upperdir="$scratch/etc",workdir="$scratch/work" /etc
  printf "# the board'"'"'s module\nport = %s\nlock_path = %s\n" "$port" "$build" >/etc/quorvel.conf
  cmake --install "$build" --prefix /usr/local --strip >/dev/null
  ldconfig
  ldconfig -p | grep "quorvel.so.0 .*=> /usr/local/lib/quorvel.so.0" >/dev/null ||
    { echo "ldconfig does not cache /usr/local/lib/quorvel.so.0"; exit 1; }
  export PKG_CONFIG_PATH=/usr/local/lib/pkgconfig
  cc -std=c11 -Wall -Wextra -Werror tests/install/consumer.c \
    $(pkg-config --cflags --libs quorvel) -o "$scratch/consumer"
  unset LD_LIBRARY_PATH
  ldd "$scratch/consumer" | grep "quorvel.so.0 => /usr/local/lib/quorvel.so.0" >/dev/null ||
    { echo "the program does not load /usr/local/lib/quorvel.so.0"; exit 1; }
  "$scratch/consumer"') || fail "/usr/local: $output"
output=$(grep -v -e '^$' -e '^Inicializando' <<<"$output")
[ "$output" = "$expected" ] || fail "the program built against /usr/local printed:
$output"
echo "/usr/local: ok"
echo "install check passed: pkg-config and the CMake package, against the installed simulator" \
  "at the port of QUORVEL_PORT; an install in /usr/local loads after ldconfig, at the port of" \
  "/etc/quorvel.conf"
