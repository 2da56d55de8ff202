#!/usr/bin/env bash
# Follows the README's "Without hardware" recipe line by line in a fresh
# clone of this repository's HEAD, as a new user would.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/quorvel"
cd "$work/quorvel"
# The shell block that follows the marker line.
recipe=$(awk '/^<!-- recipe: without hardware -->$/ {found = 1; next}
              found && /^```sh$/ {inside = 1; next}
              inside && /^```$/ {exit}
              inside {print}' README.md)
[ -n "$recipe" ] || { echo "README has no recipe block" >&2; exit 1; }
# Built with the host's lock key, the recipe would share its lock with the
# programs of this machine that use the module.
grep -q 'QUORVEL_LOCK_PATH="$PWD/build/' <<<"$recipe" ||
  { echo "the recipe builds with the host's lock key" >&2; exit 1; }
bash -euo pipefail -c "$recipe"
