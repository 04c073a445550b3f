#!/usr/bin/env bash
# Builds the fuzz targets with what a fuzzing service provides: the compiler
# $CXX, its flags $CXXFLAGS (sanitizers and coverage) and the engine's link
# flags $LIB_FUZZING_ENGINE. Copies each target, its seed corpus (zipped) and
# its dictionary to $OUT, named as OSS-Fuzz and ClusterFuzzLite expect them:
# fuzz_<target>, fuzz_<target>_seed_corpus.zip, fuzz_<target>.dict.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${WORK:-/tmp}/platform-tables-fuzz
: "${CXX:?}" "${CXXFLAGS:?}" "${LIB_FUZZING_ENGINE:?}" "${OUT:?}"

# MemorySanitizer needs every line instrumented, the device models included.
instrument_models=OFF
[ "${SANITIZER:-}" = memory ] && instrument_models=ON

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_FUZZING=ON \
      -DFUZZ_INSTRUMENT_DEVICE_MODELS=$instrument_models \
      -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DLIB_FUZZING_ENGINE="$LIB_FUZZING_ENGINE" \
      -DSTABLE_BIN_DIR="$build/bin"
cmake --build "$build" -j "${JOBS:-$(nproc)}"

mkdir -p "$OUT"
for target in boot pmic scenario; do
  cp "$build/bin/fuzz_$target" "$OUT/"
  cp "$build/fuzz/seeds/$target.dict" "$OUT/fuzz_$target.dict"
  (cd "$build/fuzz/seeds/$target" && python3 -m zipfile -c "$OUT/fuzz_${target}_seed_corpus.zip" .)
done
