#!/usr/bin/env bash
# Why each skipped test of the last ctest run in BUILD_DIR was skipped: ctest
# shows a skip as "Skipped" alone, and its output only for failures, so the
# reason GTEST_SKIP gave is read back from ctest's log.
#
# usage: skip_reasons.sh BUILD_DIR
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  / Skipped$/ && match($0, /^[^ ]+:[0-9]+: Skipped$/) { where = substr($0, 1, length($0) - 9); reason = ""; inside = 1; next }
  inside && /^\[  SKIPPED \] / {
    name = $4
    printf "skipped: %s: %s (%s)\n", name, reason == "" ? "no reason given" : reason, where
    inside = 0
    next
  }
  inside { reason = reason == "" ? $0 : reason " " $0 }
' "$log"
