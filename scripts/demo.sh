#!/usr/bin/env bash
# Installs what is missing, builds the native preset and runs the command-line
# host on the sample image kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh native
cmake --preset native >/dev/null
cmake --build --preset native
build/native/bin/qelpng ops
