#!/usr/bin/env bash
# Installs what is missing, builds the native preset and runs the command-line
# host on a sample photograph kept in the repository: its info, its rows decoded
# to Netpbm, encoded again as PNG through the driver, and decoded once more to
# show that the rows survived.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh native
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null

tool=build/native/bin/qelpng
sample=tests/data/kodak/kodim23.png
out=build/native/demo
mkdir -p "$out"

echo "== qelpng info $sample"
"$tool" info "$sample"
echo
echo "== qelpng decode $sample $out/kodim23.ppm"
"$tool" decode "$sample" "$out/kodim23.ppm"
echo "== qelpng encode --dpi 300 $out/kodim23.ppm $out/kodim23.png"
"$tool" encode --dpi 300 "$out/kodim23.ppm" "$out/kodim23.png"
"$tool" info "$out/kodim23.png"
echo
echo "== qelpng decode $out/kodim23.png $out/kodim23-again.ppm"
"$tool" decode "$out/kodim23.png" "$out/kodim23-again.ppm"
if cmp -s "$out/kodim23.ppm" "$out/kodim23-again.ppm"; then
  echo "the rows survived: $(wc -c <"$out/kodim23.ppm") bytes of PPM, identical after the round trip through the driver"
else
  echo "the rows changed in the round trip" >&2
  exit 1
fi
