#!/usr/bin/env bash
# The speed-up of a batch on every processor over one worker: the Kodak
# photographs (each given COPIES times under names of its own) decoded to PPM
# with `qelpng decode -j 1` and with `-j N`, N the number of processors, and
# the PPM files encoded back with `qelpng encode` likewise. The two sides take
# turns, ROUNDS times, and the best time of each counts. On a machine that
# other work shares, that work slows either side and the ratio with it.
#
#   bench/batch_speedup.sh [TOOL [ROUNDS [COPIES]]]
#   TOOL defaults to build/native/bin/qelpng, ROUNDS to 3, COPIES to 4.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=$(realpath "${1:-build/native/bin/qelpng}")
rounds=${2:-3}
copies=${3:-4}
processors=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/png"
sources=()
for photo in tests/data/kodak/*.png; do
  for ((copy = 1; copy <= copies; ++copy)); do
    name="$work/png/$(basename "$photo" .png)-$copy.png"
    ln -s "$(realpath "$photo")" "$name"
    sources+=("$name")
  done
done
count=${#sources[@]}

# Seconds that one batch call takes; the batch's own output is discarded.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

best() { printf '%s\n' "$@" | sort -g | head -n 1; }

declare -A times
for ((round = 1; round <= rounds; ++round)); do
  for jobs in 1 "$processors"; do
    rm -rf "$work/ppm-$jobs" "$work/again-$jobs"
    times[decode-$jobs]+=" $(seconds "$tool" decode -j "$jobs" --type ppm --out-dir "$work/ppm-$jobs" "${sources[@]}")"
    ppms=("$work/ppm-$jobs"/*.ppm)
    times[encode-$jobs]+=" $(seconds "$tool" encode -j "$jobs" --out-dir "$work/again-$jobs" "${ppms[@]}")"
  done
done

echo "$count images ($((count / copies)) Kodak photographs x $copies), $processors processors, best of $rounds rounds"
for command in decode encode; do
  # shellcheck disable=SC2086
  one=$(best ${times[$command-1]})
  # shellcheck disable=SC2086
  all=$(best ${times[$command-$processors]})
  printf '%s  -j 1: %7.3f s (%6.1f images/s)   -j %d: %7.3f s (%6.1f images/s)   speed-up %.2f\n' \
    "$command" "$one" "$(ratio "$count" "$one")" "$processors" "$all" "$(ratio "$count" "$all")" "$(ratio "$one" "$all")"
done
