#!/usr/bin/env bash
# A long fuzzing campaign: the three targets at once, each in libFuzzer's
# fork mode with WORKERS workers for SECONDS seconds, continuing past crashes
# so that one campaign reports every distinct finding. Corpora, findings and
# logs stay in BUILD_DIR/campaign/<target>/; a summary per target is printed
# at the end (executions, exec/s, coverage, findings).
#
# usage: campaign.sh BUILD_DIR SECONDS WORKERS
set -euo pipefail
build=$1 seconds=$2 workers=$3
targets=(boot pmic scenario)

for target in "${targets[@]}"; do
  dir=$build/campaign/$target
  mkdir -p "$dir/corpus" "$dir/findings"
  FUZZ_SCENARIO_BOOT=1 "$build/bin/fuzz_$target" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=4096 \
      -dict="$build/fuzz/seeds/$target.dict" -artifact_prefix="$dir/findings/" \
      "$dir/corpus" "$build/fuzz/seeds/$target" >"$dir/log" 2>&1 &
done
wait

for target in "${targets[@]}"; do
  dir=$build/campaign/$target
  # The last status line of fork mode: "#<execs>: cov: <edges> ft: <features> corp: <inputs> ... time: <s>"
  status=$(grep -E '^#[0-9]+: cov:' "$dir/log" | tail -1)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
  time=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$status")
  echo "fuzz_$target: $execs executions in ${time} s ($((execs / (time > 0 ? time : 1))) exec/s), $(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' <<<"$status")"
  echo "fuzz_$target: $(find "$dir/findings" -type f | wc -l) finding(s) in $dir/findings, by first report:"
  # Each finding replayed: the oracle it violated, or the sanitizer's summary.
  for finding in "$dir"/findings/*; do
    [ -f "$finding" ] || continue
    FUZZ_SCENARIO_BOOT=1 "$build/bin/replay_$target" "$finding" 2>&1 |
      grep -m1 -E '^VIOLATION|^SUMMARY|runtime error' | sed -E 's/^VIOLATION in [A-Za-z]+: /oracle: /; s/ 0x[0-9a-f]+//g' || true
  done | sort | uniq -c | sort -rn
done
