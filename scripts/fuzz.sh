#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer and the address and undefined-behaviour
# sanitizers into build-fuzz/, and runs each for SECONDS (20 by default): all of them, or the
# ones named (arguments, commandline, ...: the folders of fuzz/corpus/).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Each run starts from the seeds in fuzz/corpus/TARGET/ and the kept crashers in
# fuzz/regressions/TARGET/, and grows a scratch corpus in build-fuzz/fuzz/corpus/TARGET/. An input
# that crashes a target, trips a sanitizer or a check, leaks or hangs is saved to
# fuzz/regressions/TARGET/ (crash-..., leak-..., timeout-...): keep it in git. Every run here
# replays the kept ones under the sanitizers, and the test suite replays them, with the seeds,
# in the ordinary build. Exits non-zero when any target failed.
# TW_FUZZ_BUILD names another build folder.
set -euo pipefail
# libclang-rt-14-dev holds libFuzzer; llvm, the symbolizer that puts names in stack traces.
TW_EXTRA_PACKAGES="clang libclang-rt-14-dev llvm"
TW_SKIP_BUILD=1
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/setup.sh"

seconds=20
if [ $# -gt 0 ]; then
    seconds="$1"
    shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for folder in "$TW_ROOT"/fuzz/corpus/*/; do
        targets+=("$(basename "$folder")")
    done
fi

build="${TW_FUZZ_BUILD:-$TW_ROOT/build-fuzz}"
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$TW_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTW_BUILD_FUZZERS=ON -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCHMARKS=OFF >/dev/null
fi
# Only the fuzz targets and the libraries they link, not the program.
fuzzers=()
for target in "${targets[@]}"; do
    fuzzers+=("${target}_fuzzer")
done
cmake --build "$build" --parallel "$(nproc)" --target "${fuzzers[@]}"

failed=()
for target in "${targets[@]}"; do
    scratch="$build/fuzz/corpus/$target"
    artifacts="$TW_ROOT/fuzz/regressions/$target"
    log="$build/fuzz/$target.log"
    mkdir -p "$scratch" "$artifacts"
    # The first folder receives what the run finds; the seeds and the kept crashers are only
    # read, and a kept crasher that still breaks the target fails the run at once, sanitizers
    # and all. -timeout makes a hang count as a failure.
    if "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 \
        "$scratch" "$TW_ROOT/fuzz/corpus/$target" "$artifacts" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "$target: clean after ${runs:-?} runs in ${seconds} s"
    else
        echo "$target: FAILED; the end of $log:"
        tail -n 60 "$log"
        failed+=("$target")
    fi
    # An empty folder is not kept in git.
    rmdir "$artifacts" 2>/dev/null || true
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed: ${failed[*]}; the inputs are in fuzz/regressions/"
    exit 1
fi
echo "Fuzzing: ${#targets[@]} targets ran clean"
