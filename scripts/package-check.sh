#!/usr/bin/env bash
# Checks the Debian packages of debian/ as the archive would have them:
#   1. builds the source package and the host's binary packages, the armhf
#      packages (dpkg-buildpackage -a armhf) and arm64's library packages
#      (profile pkg.quorvel.notools), each without its test suite
#      (DEB_BUILD_OPTIONS=nocheck: the suites run elsewhere) and with the
#      symbols file checked (dpkg-gensymbols -c4, in dh_makeshlibs);
#   2. lintian --pedantic on the source package and every binary package:
#      no error, warning or pedantic tag, and nothing about symbols;
#   3. installs quorvel0 and quorvel-dev of armhf and arm64 side by side
#      (Multi-Arch: same) into a scratch root with dpkg --root, where man
#      finds a page for every export;
#   4. runs the packages' autopkgtest tests (debian/tests/) with the null
#      server: autopkgtest installs the host's packages into this machine,
#      builds a program against quorvel-dev and drives the installed tools
#      against the installed simulator; the packages are purged afterwards.
# It installs into the system (as root), so it refuses to run where a
# quorvel package is installed already; run it under flock
# /work/.system.lock where other checks share the machine.
# REUSE=yes takes the packages that build/deb*/ hold already.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(quorvel0 quorvel-dev quorvel-tools python3-quorvel)
for package in "${packages[@]}"; do
  if dpkg -s "$package" >/dev/null 2>&1; then
    echo "package check: $package is installed already; remove it first" >&2
    exit 1
  fi
done
[ "$(id -u)" -eq 0 ] || { echo "package check: installs packages, run it as root" >&2; exit 1; }
scripts/setup.sh lintian autopkgtest abigail-tools mandoc man-db

fail() {
  echo "package check: $*" >&2
  exit 1
}
section() { echo "-- $* (at $((SECONDS - started)) s)"; }
started=$SECONDS

# ------------------------------------------------------------------ build --
export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
if [ "${REUSE:-no}" != yes ]; then
  section "host packages and the source package"
  scripts/package.sh >/dev/null
  section "armhf packages"
  scripts/package.sh armhf >/dev/null
  section "arm64 library packages"
  DEB_BUILD_PROFILES="nocheck pkg.quorvel.notools" scripts/package.sh arm64 >/dev/null
fi
host=$(dpkg-architecture -qDEB_HOST_ARCH)
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
for deb in "quorvel0_${version}_$host" "quorvel-dev_${version}_$host" "quorvel-tools_${version}_$host" \
  "python3-quorvel_${version}_all" "quorvel0-dbgsym_${version}_$host"; do
  [ -e "build/deb/$deb.deb" ] || fail "no build/deb/$deb.deb"
done
depends=$(dpkg-deb --field "build/deb/quorvel0_${version}_$host.deb" Depends)
[[ $depends =~ ^libc6(\ \(\>=\ [0-9.]+\))?$ ]] || fail "quorvel0 depends on more than the C library: $depends"
grep -q 'dpkg-gensymbols -c4\|-c4' build/deb/build.log || fail "dh_makeshlibs did not check the symbols file"

# ---------------------------------------------------------------- lintian --
section "lintian on the source and binary packages"
report=$(lintian --pedantic --info \
  "build/deb/quorvel_${version}.dsc" build/deb/*.deb build/deb-armhf/*.deb build/deb-arm64/*.deb 2>&1 |
  grep -v 'running with root privileges' || true)
[ -z "$report" ] || echo "$report"
# No error, warning or pedantic tag, and no tag of any level about symbols.
! grep -q -e '^[EWP]: ' -e 'symbols' <<<"$report" || fail "lintian says what is above"

# ------------------------------------------------- two architectures' -dev --
section "armhf and arm64 -dev side by side in a scratch root"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
for arch in armhf arm64; do dpkg --root="$root" --add-architecture "$arch"; done
# The C library of each architecture is not in the scratch root: only the
# packages' own files are checked, and that dpkg takes both.
dpkg --root="$root" --force-depends --no-triggers -i \
  build/deb-armhf/quorvel0_"${version}"_armhf.deb build/deb-armhf/quorvel-dev_"${version}"_armhf.deb \
  build/deb-arm64/quorvel0_"${version}"_arm64.deb build/deb-arm64/quorvel-dev_"${version}"_arm64.deb \
  >/dev/null 2>&1 || fail "dpkg refuses to install armhf and arm64 side by side"
installed=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Package}:${Architecture} ${Status}\n' |
  grep -c ' install ok ' || true)
[ "$installed" -eq 4 ] || fail "the scratch root holds $installed of the 4 packages"
for arch in arm-linux-gnueabihf aarch64-linux-gnu; do
  [ -e "$root/usr/lib/$arch/quorvel.so.0" ] && [ -e "$root/usr/lib/$arch/pkgconfig/quorvel.pc" ] ||
    fail "no $arch library or pkg-config file in the scratch root"
done
count=0
while read -r name; do
  MANPATH=$root/usr/share/man man -w 3 "$name" >/dev/null || fail "man 3 $name: no page in the scratch root"
  count=$((count + 1))
done < <(nm -D --defined-only --format=posix build/deb/quorvel-"$version"/obj-*/quorvel.so.0 | cut -d' ' -f1)
[ "$count" -gt 100 ] || fail "only $count exports"
echo "man 3 finds a page for each of the $count exports"

# ------------------------------------------------------------ autopkgtest --
section "autopkgtest with the null server"
before=$(dpkg-query -W -f '${Package}:${Architecture}\n' | sort)
restore() {
  after=$(dpkg-query -W -f '${Package}:${Architecture}\n' | sort)
  added=$(comm -13 <(echo "$before") <(echo "$after"))
  if [ -n "$added" ]; then
    # shellcheck disable=SC2086
    dpkg --purge $added >/dev/null
  fi
  rm -rf "$root"
}
trap restore EXIT
status=0
rm -rf build/deb/autopkgtest
autopkgtest --output-dir "build/deb/autopkgtest" --no-built-binaries \
  "build/deb/quorvel_${version}.dsc" build/deb/quorvel0_"${version}"_"$host".deb \
  build/deb/quorvel-dev_"${version}"_"$host".deb build/deb/quorvel-tools_"${version}"_"$host".deb \
  build/deb/python3-quorvel_"${version}"_all.deb -- null >build/deb/autopkgtest.log 2>&1 || status=$?
cat build/deb/autopkgtest/summary 2>/dev/null || true
[ "$status" -eq 0 ] || { tail -n 40 build/deb/autopkgtest.log >&2; fail "autopkgtest failed ($status)"; }
restore
trap 'rm -rf "$root"' EXIT
for package in "${packages[@]}"; do
  ! dpkg -s "$package" >/dev/null 2>&1 || fail "$package is still installed"
done
echo "package check passed in $((SECONDS - started)) s: source and binary packages lintian-clean," \
  "armhf and arm64 -dev side by side, autopkgtest passed and the packages removed"
