#!/usr/bin/env bash
# Checks that every C and C++ source of the tree is laid out as
# .clang-format says; names the lines that are not (clang-format -i FILE
# lays a file out).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
