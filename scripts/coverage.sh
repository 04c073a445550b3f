#!/usr/bin/env bash
# The driver's line, branch and function coverage from the host suite (every
# host test but the firmware ones, the fault sweep included), measured with
# GCC's coverage instrumentation (preset `coverage`) and gcovr. Prints the
# summary, with the branches scripts/coverage_exceptions.txt lists as
# untakeable counted apart, and writes the HTML report to
# build/coverage/report/index.html. Exit code 1 when a branch or function
# that is not listed was not taken.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-6}
bash scripts/ensure-deps.sh
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$JOBS"
find build/coverage -name '*.gcda' -delete
# A failing test still leaves its coverage; its failure is ctest's to report.
ctest --preset coverage -LE firmware -j "$JOBS" --output-on-failure >build/coverage/ctest.log 2>&1 ||
  echo "coverage: some tests failed (build/coverage/ctest.log); their coverage counts all the same"
report=build/coverage/report
rm -rf "$report" && mkdir -p "$report"
gcovr -r . --object-directory build/coverage --filter 'driver/' -j "$JOBS" \
  --json "$report/coverage.json" --html-details "$report/index.html" >/dev/null
python3 scripts/coverage_report.py "$report/coverage.json" scripts/coverage_exceptions.txt | tee "$report/summary.txt"
