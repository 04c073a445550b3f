#!/usr/bin/env bash
# The host tree of `make run`: it configures without GoogleTest (as on a
# machine with the run packages alone), and building platsim there builds
# no test suite, benchmark or firmware test.
set -euo pipefail
source_dir=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cmake -S "$source_dir" -B "$tree" -G Ninja -DWITH_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DSTABLE_BIN_DIR="$tree/bin" >"$tree/configure.log" 2>&1 || { cat "$tree/configure.log"; exit 1; }
targets=$(ninja -C "$tree" -t targets all | cut -d: -f1)
grep -q '/platsim$\|^platsim$' <<<"$targets" || { echo "no platsim target"; exit 1; }
if grep -E 'test_|_bench|gtest|firmware\.' <<<"$targets" | head -5 | grep .; then
  echo "the run tree has test or benchmark targets (above)"
  exit 1
fi
