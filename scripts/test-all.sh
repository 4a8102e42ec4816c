#!/usr/bin/env bash
# Installs what is missing, builds the presets and runs every test: native,
# native with AddressSanitizer and UndefinedBehaviorSanitizer, the tests of
# several threads at once under ThreadSanitizer, and the win32 DLLs under
# Wine; then runs every fuzz target for a minute (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for preset in native native-asan native-tsan win32; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done
echo "=== fuzz"
scripts/fuzz.sh
