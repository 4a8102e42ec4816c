#!/usr/bin/env bash
# Shows the .deb on a clean Debian 12 system: makes the package from the
# native build, puts a minimal Debian 12 (bookworm) into a folder with
# debootstrap, installs the package there with dpkg -i and has the installed
# qelpng decode a photograph, whose rows must be those that the build's own
# tool decodes. Needs root and the Debian archive that apt here uses; the
# first run takes some minutes. Not part of .ci/run.
#
#   scripts/deb-on-clean-debian.sh [FOLDER]
#
# FOLDER (build/debian12 unless given) keeps the untouched system in
# FOLDER/clean for the next run; each run installs into a fresh copy of it,
# FOLDER/run.
set -euo pipefail
cd "$(dirname "$0")/.."

folder=$(realpath -m "${1:-build/debian12}")
clean=$folder/clean
run=$folder/run

scripts/install-deps.sh native
if ! command -v debootstrap >/dev/null; then
  echo "installing: debootstrap"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

echo "== the package"
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
(cd build/native && cpack -G DEB >/dev/null)
deb=$(ls build/native/packages/qelpng_*_amd64.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

# The archive that apt on this machine uses for bookworm, so that the clean
# system comes from the same place.
archive() {
  local sources
  for sources in /etc/apt/sources.list.d/*.sources; do
    [[ -e $sources ]] || continue
    awk '/^URIs:/ { uris = $2 } /^Suites:/ { for (i = 2; i <= NF; ++i) if ($i == "bookworm") found = 1 }
         /^$/ { if (found && uris) { print uris; exit } found = 0; uris = "" }
         END { if (found && uris) print uris }' "$sources"
  done | head -n 1
  if [[ -e /etc/apt/sources.list ]]; then
    awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list
  fi
}
mirror=$(archive | head -n 1 || true)

if [[ ! -x $clean/usr/bin/dpkg ]]; then
  source_words="the default archive of debootstrap"
  [[ -z $mirror ]] || source_words="the archive that apt here uses"
  echo "== debootstrap --variant=minbase bookworm $clean (from $source_words)"
  rm -rf "$clean"
  debootstrap --variant=minbase bookworm "$clean" ${mirror:+"$mirror"} >"$folder.debootstrap.log" 2>&1 ||
    { tail -n 20 "$folder.debootstrap.log"; exit 1; }
fi

echo "== a fresh copy of the clean system: $run"
rm -rf "$run"
cp -a "$clean" "$run"
chroot "$run" sh -c '. /etc/os-release; echo "$PRETTY_NAME"; dpkg-query -W -f="\${binary:Package}\n" | wc -l | sed "s/$/ packages installed/"'

# What the package depends on and the clean system lacks comes from the
# archive first, as apt would bring it; dpkg -i then installs the package.
missing=()
for dependency in $(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//' | tr -d ' '); do
  chroot "$run" dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null | grep -q 'ok installed' || missing+=("$dependency")
done
if ((${#missing[@]})); then
  echo "== apt-get install ${missing[*]} (dependencies that the clean system lacks)"
  cp /etc/resolv.conf "$run/etc/resolv.conf"
  chroot "$run" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive chroot "$run" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== dpkg -i $(basename "$deb")"
cp "$deb" "$run/tmp/"
chroot "$run" dpkg -i "/tmp/$(basename "$deb")"
chroot "$run" dpkg -s qelpng | grep -E '^(Package|Status|Version|Depends):'
chroot "$run" dpkg -L qelpng | grep -E 'bin/|\.so$'

photograph=tests/data/kodak/kodim23.png
cp "$photograph" "$run/tmp/kodim23.png"
echo "== qelpng info /tmp/kodim23.png (in the clean system)"
chroot "$run" qelpng info /tmp/kodim23.png
echo "== qelpng decode /tmp/kodim23.png /tmp/kodim23.ppm (in the clean system)"
chroot "$run" qelpng decode /tmp/kodim23.png /tmp/kodim23.ppm
build/native/bin/qelpng decode "$photograph" "$folder/kodim23-build.ppm"
if cmp -s "$run/tmp/kodim23.ppm" "$folder/kodim23-build.ppm"; then
  echo "the installed qelpng decoded $(wc -c <"$run/tmp/kodim23.ppm") bytes of PPM, identical to the build's own"
else
  echo "the installed qelpng decoded other rows than the build's own" >&2
  exit 1
fi
