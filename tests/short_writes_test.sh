#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# short_writes_test.sh VORLIN PRELOAD: with every write to standard output
# taking at most three bytes, the line still comes out whole and in order.
# Needs a vorlin linked dynamically (-DVORLIN_LIBC=system).
set -euo pipefail
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
cd "$(dirname "$0")/../samples"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
got=$(LD_PRELOAD=$2 strace -qq -e trace=write -o "$log" "$1" rose.dst | od -An -c)
want=$(printf 'rose;38 x 38mm;62;\r\n' | od -An -c)
[ "$got" = "$want" ] || { echo "FAIL: printed $got" >&2; exit 1; }
# rose; 38 x  38mm; 62; CR LF: 2 + 2 + 2 + 1 + 1 writes, or the stand-in
# was not in the way.
writes=$(grep -c '^write(1,' "$log")
[ "$writes" -eq 8 ] || { echo "FAIL: $writes writes, not 8" >&2; cat "$log" >&2; exit 1; }
