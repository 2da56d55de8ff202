#!/usr/bin/env bash
# Installs what building and testing quorvel needs, when it is missing: the
# host's build and test tools, the two header-only libraries of the quorvel
# command-line tool (CLI11, nlohmann-json), Python 3 and pytest for the
# Python package's tests, the cross compiler and emulator of the embedded
# target that CI tests (armhf), valgrind, clang's fuzzing runtime for
# the fuzz targets, and gammu and gammu-smsd, which the simulator's client
# sessions run. Further packages to install, such as the cross
# compilers of the other targets, may be named as arguments.
set -euo pipefail

packages=(cmake ninja-build g++ clang googletest libgtest-dev libgmock-dev libbenchmark-dev binutils
  pkg-config dpkg-dev file man-db lintian ccache clang-format libcli11-dev nlohmann-json3-dev g++-arm-linux-gnueabihf
  qemu-user python3 python3-pytest valgrind libclang-rt-14-dev
  # the tool's tests: promtool checks its metrics, systemd-analyze its
  # service, python3-jsonschema its documents against their schemas, mandoc
  # and groff its man page; its operator names come from the provider
  # database
  prometheus mobile-broadband-provider-info systemd python3-jsonschema mandoc groff
  # the simulator's client sessions: an SMS gateway's clients
  gammu gammu-smsd
  # the packages (debian/) and their checks: the ABI against the last
  # release's, the reference pages, autopkgtest, and the second board
  # architecture whose -dev is installed beside armhf's
  debhelper abigail-tools autopkgtest g++-aarch64-linux-gnu
  "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Another installation under way (a second build setting itself up) is
  # waited for rather than failed on.
  apt=(apt-get -q -o DPkg::Lock::Timeout=600)
  $sudo "${apt[@]}" update
  DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y "${missing[@]}"
fi
