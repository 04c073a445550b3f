#!/usr/bin/env bash
# The fuzz campaign's summary on hand-made logs: the last status line is read
# even when other output shares its line, and a target without findings ends
# at "0 finding(s)".
set -euo pipefail
summary=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

mkdir -p "$build/campaign/quiet/findings" "$build/campaign/found/findings" "$build/bin"
printf '%s\n' \
  '#100: cov: 10 ft: 20 corp: 3 exec/s: 50 oom/timeout/crash: 0/0/0 time: 2s job: 1 dft_time: 0' \
  'INFO: log of job 2#5000: cov: 321 ft: 654 corp: 87 exec/s: 100 oom/timeout/crash: 0/0/0 time: 50s job: 9 dft_time: 0' \
  'INFO: fuzzed for 50 seconds, wrapping up soon' >"$build/campaign/quiet/log"
printf '%s\n' '#40: cov: 7 ft: 8 corp: 2 exec/s: 4 oom/timeout/crash: 0/0/1 time: 10s job: 2 dft_time: 0' \
  >"$build/campaign/found/log"
touch "$build/campaign/found/findings/crash-1" "$build/campaign/found/findings/crash-2"
printf '#!/bin/sh\necho "VIOLATION in Oracle: the table at 0x1234 was lost"\n' >"$build/bin/replay_found"
chmod +x "$build/bin/replay_found"

got=$(bash "$summary" "$build" quiet found)
expected="fuzz_quiet: 5000 executions in 50 s (100 exec/s), cov: 321 ft: 654 corp: 87
fuzz_quiet: 0 finding(s)
fuzz_found: 40 executions in 10 s (4 exec/s), cov: 7 ft: 8 corp: 2
fuzz_found: 2 finding(s) in $build/campaign/found/findings, by first report:
      2 oracle: the table at was lost"
if [ "$got" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$got") || true
  exit 1
fi
