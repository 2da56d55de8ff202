#!/usr/bin/env bash
# Builds the Debian packages for this machine, checks them with lintian
# (pedantic: nothing but notes may remain) and the library package's
# dependencies (the C library alone), installs them with dpkg -i, builds a
# user's program against the installed library with pkg-config and with the
# CMake package, runs it, and removes the packages again.
#
# It installs into the system (as root, or through sudo), so it refuses to
# run where a quorvel package is installed already.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(quorvel0 quorvel-dev quorvel-tools python3-quorvel)
for package in "${packages[@]}"; do
  if dpkg -s "$package" >/dev/null 2>&1; then
    echo "package check: $package is installed already; remove it first" >&2
    exit 1
  fi
done

scripts/package.sh
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
work=$(mktemp -d)
trap '$sudo dpkg --purge "${packages[@]}" >/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "package check: $*" >&2
  exit 1
}

# lintian's notes (I:) are what the packages leave out on purpose: a symbols
# file (shlibs declares the soname) and the compiler's .comment section.
lintian --pedantic --fail-on error,warning,pedantic build/package/packages/*.deb ||
  fail "lintian found what is above"
depends=$(dpkg-deb --field build/package/packages/quorvel0_*.deb Depends)
[[ $depends =~ ^libc6(\ \(\>=\ [0-9.]+\))?$ ]] ||
  fail "quorvel0 depends on more than the C library: $depends"

$sudo dpkg -i build/package/packages/*.deb
version=$(dpkg-query -W -f '${Version}' quorvel0)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch
[ -e "$libdir/quorvel.so.0" ] || fail "no $libdir/quorvel.so.0"
[ "$(pkg-config --modversion quorvel)" = "${version%-*}" ] ||
  fail "pkg-config gives another version than the package's $version"
# The Python package finds the installed library through the loader; no
# module answers at the packaged port.
[ "$(/usr/bin/python3 -c 'import quorvel; print(quorvel.alive(retries=0))')" = False ] ||
  fail "python3 cannot use the installed quorvel package"
man -w modemsim >/dev/null || fail "man finds no modemsim page"
man -w quorvel >/dev/null || fail "man finds no quorvel page"
[ "$(quorvel --version | head -1)" = "quorvel ${version%-*}" ] ||
  fail "quorvel --version printed: $(quorvel --version)"
status=0
modemsim >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "modemsim without arguments exited with $status, not 2"

# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror tests/install/consumer.c $(pkg-config --cflags --libs quorvel) \
  -o "$work/with-pkg-config"
cmake -S tests/install -B "$work/cmake" -G Ninja -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/cmake" >/dev/null

# The library package's trigger has had ldconfig cache quorvel.so.0.
# The packaged library's port is the module's; with no module there, the
# program loads the library, initialises it and reports that nothing answers.
# (On a merged /usr the cache may name the library by /lib as well as /usr/lib.)
cached=$(ldconfig -p | sed -n 's/^\s*quorvel\.so\.0 .*=> \(\S*\)$/\1/p' | head -1)
[ -n "$cached" ] && [ "$(realpath "$cached")" = "$(realpath "$libdir/quorvel.so.0")" ] ||
  fail "ldconfig has not cached $libdir/quorvel.so.0"
for program in "$work/with-pkg-config" "$work/cmake/consumer"; do
  found=$(ldd "$program" | sed -n 's/^\s*quorvel\.so\.0 => \(\S*\).*/\1/p')
  [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$libdir/quorvel.so.0")" ] ||
    fail "$program does not use the installed library"
  status=0
  output=$("$program") || status=$?
  [ "$status" -eq 1 ] && grep -qx "quorvel ${version%-*}" <<<"$output" &&
    grep -qx "AT -1" <<<"$output" || fail "$program printed (status $status):
$output"
  echo "$program: ok"
done

$sudo dpkg --purge "${packages[@]}" >/dev/null
trap 'rm -rf "$work"' EXIT
[ ! -e "$libdir/quorvel.so.0" ] || fail "dpkg --purge left $libdir/quorvel.so.0"
echo "package check passed: ${packages[*]} $version installed with dpkg -i, used and removed"
