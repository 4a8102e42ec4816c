#!/usr/bin/env bash
# Runs every test program of the native preset under valgrind's memcheck
# (leaks included), seven at a time, and fails when any reports an error or a
# failed test. Logs go to build/native/valgrind/. Builds the preset first.
#   scripts/valgrind.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh native
cmake --preset native >/dev/null
cmake --build --preset native -j8 >/dev/null
logs=build/native/valgrind
rm -rf "$logs"
mkdir -p "$logs"
find build/native/bin -maxdepth 1 -name '*_tests' -printf '%f\n' | sort |
  xargs -P 7 -I{} sh -c 'valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --suppressions=scripts/valgrind.supp \
      build/native/bin/{} --gtest_brief=1 >'"$logs"'/{}.log 2>&1; echo "{} $?" >>'"$logs"'/results.txt'
sort "$logs/results.txt"
! grep -qv ' 0$' "$logs/results.txt"
