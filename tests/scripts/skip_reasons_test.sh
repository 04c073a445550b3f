#!/usr/bin/env bash
# The skip reasons read back from a hand-made ctest log: each skipped test
# with the message of its GTEST_SKIP, a bare skip as such, passed tests not.
set -euo pipefail
script=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
mkdir -p "$build/Testing/Temporary"
cat >"$build/Testing/Temporary/LastTest.log" <<'LOG'
[ RUN      ] Suite.Passes
[       OK ] Suite.Passes (0 ms)
[ RUN      ] Suite.NeedsAsan
/src/tests/a_test.cpp:53: Skipped
reported only under
AddressSanitizer
[  SKIPPED ] Suite.NeedsAsan (0 ms)
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Suite.NeedsAsan
[ RUN      ] Suite.Bare
/src/tests/b_test.cpp:9: Skipped

[  SKIPPED ] Suite.Bare (0 ms)
LOG
got=$(bash "$script" "$build")
expected="skipped: Suite.NeedsAsan: reported only under AddressSanitizer (/src/tests/a_test.cpp:53)
skipped: Suite.Bare: no reason given (/src/tests/b_test.cpp:9)"
[ "$got" == "$expected" ] || { diff <(echo "$expected") <(echo "$got"); exit 1; }
