#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# exe_test.sh OBJDUMP PROGRAM [XP-IMPORTS VERSION]: PROGRAM, built for
# 32-bit x86, uses no SSE register: the baseline has none (Pentium III and
# Athlon XP PCs beside older embroidery machines, Debian's i386), and an
# SSE2 instruction there is an illegal instruction. With XP-IMPORTS, the
# Windows program also loads on XP (subsystem 5.01 at the most, and only
# the imports listed, each of which XP has) and carries a version resource
# naming VERSION.
set -euo pipefail
objdump=$1 program=$2
failed=0
fail() {
  echo "FAIL: $program: $*" >&2
  failed=1
}

sse=$("$objdump" -d "$program" | grep -c '%xmm' || true)
[ "$sse" -eq 0 ] || fail "$sse instructions use SSE registers (xmm)"

if [ $# -ge 4 ]; then
  dump=$("$objdump" -p "$program")
  version=$(awk '/MajorSubsystemVersion/ {a=$2} /MinorSubsystemVersion/ {b=$2}
    END {printf "%d.%02d", a, b}' <<<"$dump")
  awk -v v="$version" 'BEGIN {exit !(v + 0 <= 5.01)}' ||
    fail "subsystem version $version, above XP's 5.01"
  unknown=$(awk '/DLL Name:/ {dll=$3} /^\t[0-9a-f]+\t +[0-9]+ / {print dll "!" $3}' <<<"$dump" |
    sort | comm -23 - <(grep -v '^#' "$3" | sort))
  [ -z "$unknown" ] || fail "imports what XP may lack: $unknown"
  command -v wrestool >/dev/null || { echo "exe_test.sh: wrestool (icoutils) is missing" >&2; exit 1; }
  strings=$(wrestool -x --raw -t16 "$program" | iconv -f UTF-16LE -t UTF-8 | tr -c '[:print:]' '\n')
  for field in FileVersion ProductVersion FileDescription ProductName LegalCopyright \
    OriginalFilename "$4"; do
    grep -qFx "$field" <<<"$strings" || fail "no $field in its version resource"
  done
fi
exit $failed
