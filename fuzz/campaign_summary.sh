#!/usr/bin/env bash
# The summary of a fuzzing campaign, per target: executions, exec/s and
# coverage from the last status line of its log, and its findings replayed,
# grouped by the oracle or sanitizer report each one gives first.
#
# usage: campaign_summary.sh BUILD_DIR TARGET...
set -euo pipefail
build=$1
shift

for target in "$@"; do
  dir=$build/campaign/$target
  # Fork mode's status: "#<execs>: cov: <edges> ft: <features> corp: <inputs> ... time: <s>s". The
  # driver's and the jobs' own output may share its line, so the status is cut out of the line
  # rather than expected at its start.
  status=$(grep -oE '#[0-9]+: cov: [0-9]+ ft: [0-9]+ corp: [0-9]+[^#]* time: [0-9]+s' "$dir/log" | tail -1 || true)
  if [ -z "$status" ]; then
    echo "fuzz_$target: no status line in $dir/log"
  else
    execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
    time=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$status")
    echo "fuzz_$target: $execs executions in ${time} s ($((execs / (time > 0 ? time : 1))) exec/s)," \
         "$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' <<<"$status")"
  fi
  findings=("$dir"/findings/*)
  [ -f "${findings[0]}" ] || findings=()
  if [ ${#findings[@]} -eq 0 ]; then
    echo "fuzz_$target: 0 finding(s)"
    continue
  fi
  echo "fuzz_$target: ${#findings[@]} finding(s) in $dir/findings, by first report:"
  # Each finding replayed: the oracle it violated, or the sanitizer's summary.
  for finding in "${findings[@]}"; do
    FUZZ_SCENARIO_BOOT=1 "$build/bin/replay_$target" "$finding" 2>&1 |
      grep -m1 -E '^VIOLATION|^SUMMARY|runtime error' | sed -E 's/^VIOLATION in [A-Za-z]+: /oracle: /; s/ 0x[0-9a-f]+//g' || true
  done | sort | uniq -c | sort -rn
done
