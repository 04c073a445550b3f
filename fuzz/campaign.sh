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

bash "$(dirname "$0")/campaign_summary.sh" "$build" "${targets[@]}"
