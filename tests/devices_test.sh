#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# devices_test.sh VORLIN: a device named as the design is refused (exit 2)
# without ever being opened: opening a serial port raises its DTR and RTS
# lines, opening a terminal can wait for good. strace shows every open; one
# with O_PATH opens no device. Besides harmless devices of the machine's
# own, it makes device nodes of numbers no driver has, a character and a
# block one, so that a regression touches nothing.
# VORLIN_EMULATOR, when set, is the command that runs vorlin (qemu-user).
set -euo pipefail
# LeakSanitizer cannot run under ptrace (the sanitizer build).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
read -ra emulator <<<"${VORLIN_EMULATOR:-}"
vorlin=("${emulator[@]}" "$1")
command -v strace >/dev/null || { echo "devices_test.sh: strace is missing" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
log=$tmp/trace
devices=(/dev/ptmx /dev/null /dev/zero)
# 240 is a major number for local, experimental use: no driver here.
if mknod "$tmp/char-node" c 240 0 2>/dev/null && mknod "$tmp/block-node" b 240 0; then
  devices+=("$tmp/char-node" "$tmp/block-node")
else
  echo "devices_test.sh: cannot make device nodes here; only ${devices[*]}"
fi
failed=0
for dev in "${devices[@]}"; do
  [ -e "$dev" ] || continue
  code=0
  timeout 10 strace -f -qq -e trace=open,openat,openat2 -o "$log" "${vorlin[@]}" "$dev" </dev/null \
    >/dev/null 2>&1 || code=$?
  [ $code -eq 2 ] || { echo "FAIL: vorlin $dev: exit $code, not 2" >&2; failed=1; }
  if grep -F "\"$dev\"" "$log" | grep -v 'O_PATH' >&2; then
    echo "FAIL: vorlin $dev opened it (above)" >&2
    failed=1
  fi
done
# The trace must see opens at all, or the check above proves nothing.
strace -f -qq -e trace=open,openat,openat2 -o "$log" "${vorlin[@]}" "$0" >/dev/null 2>&1 || true
grep -qF "\"$0\"" "$log" || { echo "FAIL: strace did not show the open of $0" >&2; failed=1; }
exit $failed
