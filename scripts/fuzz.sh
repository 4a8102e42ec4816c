#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build/fuzz, and runs each from its seed corpus
# (fuzz/corpus/<target>/, which stays as it is: new inputs go to
# build/fuzz/corpus/<target>/) for the given number of seconds, 60 unless given.
# The targets run side by side. Any finding (a crash, a sanitizer report, a
# leak, a timeout or running out of memory) fails the script; its input is kept
# in build/fuzz/findings/<target>/ and the run's log in build/fuzz/logs/.
#   scripts/fuzz.sh          60 seconds a target, as CI runs it
#   scripts/fuzz.sh 3600     an hour a target
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(png_read_fuzz png_read_faults_fuzz inflate_fuzz deflate_fuzz netpbm_read_fuzz)
build=build/fuzz

scripts/install-deps.sh native
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_FUZZERS=ON -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j8 --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/logs"
  "$build/bin/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "fuzz/corpus/$target" \
    >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for index in "${!targets[@]}"; do
  target=${targets[$index]}
  status=0
  wait "${pids[$index]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log" | tail -1)
  if [[ $status -eq 0 ]]; then
    echo "fuzz: $target: ${executions:-?} executions in ${seconds} s, no finding"
  else
    failed=1
    echo "fuzz: $target: FINDING after ${executions:-?} executions (exit $status); input in $build/findings/$target/" >&2
    grep -E "^(==[0-9]+==ERROR|SUMMARY|.*runtime error)" "$build/logs/$target.log" | head -5 >&2 || true
  fi
done
exit $failed
