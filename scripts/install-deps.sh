#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the project.
#   scripts/install-deps.sh native   what the Linux build, its tests, benchmarks, fuzz targets and valgrind need
#   scripts/install-deps.sh all      the same, plus mingw-w64 and Wine for the win32 target
#   scripts/install-deps.sh bench    what the native build needs, plus what bench/tool_vs_netpbm.sh
#                                    measures the tool against (ImageMagick) and with (hyperfine)
set -euo pipefail

scope=${1:-all}
packages=(cmake ninja-build g++ make python3 pkg-config
          googletest libgtest-dev zlib1g-dev libpng-dev libdeflate-dev libisal-dev libcurl4-openssl-dev pngcheck python3-pil libspng-dev
          clang libclang-rt-14-dev valgrind libssl-dev openssl python3-pyftpdlib)
# netpbm's pngtopnm is the tool's reference for what decoding writes.
packages+=(netpbm)
# The .deb that CPack makes: dpkg-shlibdeps finds its dependencies, file its
# binaries; groff and lexgrog check the manual page; Doxygen makes the API
# reference.
packages+=(dpkg-dev file groff-base man-db doxygen)
if [[ $scope == bench ]]; then
  packages+=(imagemagick hyperfine)
fi
if [[ $scope == all ]]; then
  packages+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev wine wine32:i386)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done
((${#missing[@]})) || exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
