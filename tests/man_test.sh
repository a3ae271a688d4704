#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# man_test.sh MANPAGE: the page renders without a warning from man or
# mandoc, and fits 80 columns.
set -euo pipefail
for tool in man mandoc; do
  command -v "$tool" >/dev/null || { echo "man_test.sh: $tool is missing" >&2; exit 1; }
done
warnings=$(MAN_DISABLE_SECCOMP=1 man --warnings -l "$1" 2>&1 >/dev/null; mandoc -Tlint "$1")
[ -z "$warnings" ] || { printf 'man page warnings:\n%s\n' "$warnings" >&2; exit 1; }
wide=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=80 man -l "$1" 2>/dev/null | awk 'length > 80')
[ -z "$wide" ] || { printf 'man page wider than 80 columns:\n%s\n' "$wide" >&2; exit 1; }
