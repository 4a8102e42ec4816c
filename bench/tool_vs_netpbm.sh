#!/usr/bin/env bash
# qelpng as a process beside Netpbm's pngtopnm and pnmtopng and ImageMagick,
# whole processes timed by hyperfine in one run, each figure with its ratio
# to pngtopnm's (decoding) or pnmtopng's (encoding):
#   - one Kodak photograph decoded to PPM on standard output;
#   - a batch of COUNT photographs (the 24, repeated under names of their own)
#     decoded with `qelpng decode -j 1 --out-dir`, against a shell loop of
#     pngtopnm and one `mogrify -format ppm` process;
#   - start-up: a 32 x 32 image decoded;
#   - the same for encoding: one PPM file, and the batch.
# Every program writes real files or standard output into a scratch folder;
# the figures are means of RUNS runs after warm-up runs. On a machine that
# other work shares, that work slows every side; the ratios hold better
# than the times.
#
#   bench/tool_vs_netpbm.sh [TOOL [RUNS [COUNT]]]
#   TOOL defaults to build/native/bin/qelpng, RUNS to 30, COUNT to 96.
# Needs hyperfine, netpbm and imagemagick (scripts/install-deps.sh bench).
set -euo pipefail
cd "$(dirname "$0")/.."

tool=$(realpath "${1:-build/native/bin/qelpng}")
runs=${2:-30}
count=${3:-96}
for program in hyperfine pngtopnm pnmtopng python3; do
  command -v "$program" >/dev/null || { echo "bench/tool_vs_netpbm.sh: $program is missing (scripts/install-deps.sh bench)" >&2; exit 1; }
done
# ImageMagick's own programs, not a wrapper of the same name earlier on the path.
convert=$(command -v convert-im6.q16 || command -v convert || true)
mogrify=$(command -v mogrify-im6.q16 || command -v mogrify || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/png" "$work/ppm"
photos=(tests/data/kodak/*.png)
sources=()
for ((i = 0; i < count; ++i)); do
  photo=${photos[i % ${#photos[@]}]}
  name="$work/png/$(basename "$photo" .png)-$((i / ${#photos[@]})).png"
  cp "$photo" "$name"
  sources+=("$name")
done
"$tool" decode -j 1 --type ppm --out-dir "$work/ppm" "${sources[@]}" >/dev/null
ppms=("$work"/ppm/*.ppm)
one_png=$(realpath tests/data/kodak/kodim01.png)
one_ppm="$work/one.ppm"
"$tool" decode "$one_png" "$one_ppm"
python3 - "$work/small.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\0' + bytes((x * 8 + y) & 255 for x in range(96)) for y in range(32))
with open(sys.argv[1], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 32, 32, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
EOF
small="$work/small.png"

# Runs hyperfine on the named commands and prints each mean with its ratio to
# the first, the reference: above 1 is faster than the reference.
compare() {
  local title=$1
  shift
  local names=() commands=()
  while (($#)); do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  local args=()
  for ((i = 0; i < ${#names[@]}; ++i)); do args+=(-n "${names[i]}" "${commands[i]}"); done
  hyperfine -N -w 3 -r "$runs" --export-json "$work/times.json" "${args[@]}" >/dev/null 2>&1 ||
    hyperfine -w 3 -r "$runs" --export-json "$work/times.json" "${args[@]}" >/dev/null
  python3 - "$title" "$work/times.json" <<'EOF'
import json, sys
results = json.load(open(sys.argv[2]))['results']
reference = results[0]['mean']
print(sys.argv[1])
for r in results:
    print('  %-28s %9.2f ms  +- %6.2f   %5.2fx %s' % (r['command'], r['mean'] * 1e3, r['stddev'] * 1e3,
                                                   reference / r['mean'], 'the reference' if r is results[0] else ''))
EOF
}

echo "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each"
decode_one=(pngtopnm "pngtopnm $one_png" "qelpng decode" "$tool decode $one_png")
[[ -n $convert ]] && decode_one+=("ImageMagick convert" "$convert $one_png ppm:-")
compare "Decoding one photograph (kodim01, 768 x 512) to PPM on standard output" "${decode_one[@]}"

batch=(
  "loop of pngtopnm" "bash -c 'for f in $work/png/*.png; do pngtopnm \"\$f\" > $work/loop.ppm; done'"
  "qelpng decode -j 1" "bash -c 'rm -rf $work/out; $tool decode -j 1 --type ppm --out-dir $work/out $work/png/*.png > /dev/null'"
)
[[ -n $mogrify ]] && batch+=("ImageMagick mogrify" "bash -c 'rm -rf $work/mog; mkdir $work/mog; $mogrify -format ppm -path $work/mog $work/png/*.png'")
compare "Decoding a batch of $count photographs to PPM files, one process at a time" "${batch[@]}"

startup=(pngtopnm "pngtopnm $small" "qelpng decode" "$tool decode $small")
[[ -n $convert ]] && startup+=("ImageMagick convert" "$convert $small ppm:-")
compare "Start-up: a 32 x 32 image decoded to standard output" "${startup[@]}"

encode_one=(pnmtopng "pnmtopng $one_ppm" "qelpng encode" "$tool encode $one_ppm")
[[ -n $convert ]] && encode_one+=("ImageMagick convert" "$convert $one_ppm png:-")
compare "Encoding one photograph from PPM to PNG on standard output" "${encode_one[@]}"

encode_batch=(
  "loop of pnmtopng" "bash -c 'for f in $work/ppm/*.ppm; do pnmtopng \"\$f\" > $work/loop.png; done'"
  "qelpng encode -j 1" "bash -c 'rm -rf $work/again; $tool encode -j 1 --out-dir $work/again $work/ppm/*.ppm > /dev/null'"
)
compare "Encoding the batch of $count PPM files to PNG, one process at a time" "${encode_batch[@]}"
