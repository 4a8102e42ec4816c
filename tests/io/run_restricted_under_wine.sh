#!/usr/bin/env bash
# Runs a win32 test program under Wine as an ordinary user, with a small full-able
# file system mounted for it: what Wine cannot show as root (the read-only
# attribute, which root's writes pass) and on /dev/full (no disk-full error).
# Usage: run_restricted_under_wine.sh PROGRAM.exe GTEST_FILTER
# Exits 77 (skipped) where it cannot run: not root, or no mount allowed.
set -u
program=$1 filter=$2
skip() { echo "skipped: $*"; exit 77; }

[[ $(id -u) -eq 0 ]] || skip "needs root to mount a small file system and to switch to an ordinary user"
command -v setpriv >/dev/null || skip "setpriv is missing"
user=nobody group=$(id -gn nobody 2>/dev/null || echo nogroup)

work=$(mktemp -d /tmp/qelpng-restricted.XXXXXX)
cleanup() { umount "$work/full" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/full" "$work/scratch" "$work/home"
mount -t tmpfs -o size=64k,mode=1777 tmpfs "$work/full" 2>/dev/null || skip "no tmpfs mount allowed here"
chown "$user:$group" "$work/scratch" "$work/home"
chmod 755 "$work"

as_user() { setpriv --reuid="$user" --regid="$group" --clear-groups "$@"; }
as_user test -r "$program" || skip "$user cannot read $program (a folder on its path is closed to it)"

as_user \
  env -i PATH="$PATH" HOME="$work/home" WINEPREFIX="$work/home/prefix" WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" QEL_TEST_SCRATCH_DIR="Z:$work/scratch" QEL_TEST_FULL_DIR="Z:$work/full" \
  wine "$program" --gtest_filter="$filter"
