#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# devices_test.sh VORLIN: a device named as the design is refused (exit 2)
# without ever being opened: opening a serial port raises its DTR and RTS
# lines, opening a terminal can wait for good. strace shows every open.
# VORLIN_EMULATOR, when set, is the command that runs vorlin (qemu-user).
set -euo pipefail
# LeakSanitizer cannot run under ptrace (the sanitizer build).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
read -ra emulator <<<"${VORLIN_EMULATOR:-}"
vorlin=("${emulator[@]}" "$1")
command -v strace >/dev/null || { echo "devices_test.sh: strace is missing" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
for dev in /dev/ptmx /dev/null /dev/zero /dev/tty /dev/console; do
  [ -e "$dev" ] || continue
  code=0
  timeout 10 strace -f -qq -e trace=open,openat,openat2 -o "$log" "${vorlin[@]}" "$dev" </dev/null \
    >/dev/null 2>&1 || code=$?
  [ $code -eq 2 ] || { echo "FAIL: vorlin $dev: exit $code, not 2" >&2; failed=1; }
  if grep -F "\"$dev\"" "$log" >&2; then
    echo "FAIL: vorlin $dev opened it (above)" >&2
    failed=1
  fi
done
# The trace must see opens at all, or the check above proves nothing.
strace -f -qq -e trace=open,openat,openat2 -o "$log" "${vorlin[@]}" "$0" >/dev/null 2>&1 || true
grep -qF "\"$0\"" "$log" || { echo "FAIL: strace did not show the open of $0" >&2; failed=1; }
exit $failed
