#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# docs_test.sh SOURCE: the documents show the shipped recipes (examples/)
# exactly: each file, whole, in a block that a marker names, in every
# document that must show it. README.md marks a fenced block with
# "<!-- examples/NAME -->" on the line before it; the man page an .EX
# block with '.\" examples/NAME'; windows/README.txt puts the file between
# "---- NAME ----" and "---- end of NAME ----". windows/README.txt also
# reads well in XP's Notepad.
set -euo pipefail
cd "$1"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

markdown_block() { # DOC NAME
  awk -v mark="<!-- examples/$2 -->" '
    at == 2 && /^```$/ { exit }
    at == 2 { print; next }
    at == 1 { if (/^```/) { at = 2; next } else exit }
    $0 == mark { at = 1; found = 1 }
    END { if (!found) exit 1 }' "$1"
}

# The roff escapes that code needs, undone; \e last, so that an escaped
# backslash is not read as the start of another escape.
man_block() { # DOC NAME
  awk -v mark=".\\\\\" examples/$2" '
    at == 2 && $0 == ".EE" { exit }
    at == 2 { print; next }
    at == 1 { if ($0 == ".EX") { at = 2; next } else exit }
    $0 == mark { at = 1; found = 1 }
    END { if (!found) exit 1 }' "$1" |
    sed -e 's/\\(aq/'"'"'/g' -e 's/\\(ga/`/g' -e 's/\\(ti/~/g' -e 's/\\(ha/^/g' \
      -e 's/\\(dq/"/g' -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}

text_block() { # DOC NAME
  awk -v start="---- $2 ----" -v end="---- end of $2 ----" '
    at && $0 == end { done = 1; exit }
    at { print }
    $0 == start { at = 1 }
    END { if (!done) exit 1 }' "$1"
}

check() { # KIND DOC NAME
  local shown
  if ! shown=$("$1_block" "$2" "$3"); then
    fail "$2 does not show examples/$3 (no block marked for it)"
  elif [ "$shown" != "$(cat "examples/$3")" ]; then
    fail "$2 shows examples/$3 otherwise:"$'\n'"$(diff <(echo "$shown") "examples/$3")"
  fi
}

for name in catalogue.sh catalogue-parallel.sh catalogue-hosts.sh catalogue.bat; do
  check markdown README.md $name
done
for name in catalogue.sh catalogue-parallel.sh catalogue-hosts.sh; do
  check man man/vorlin.1.in $name
done
check text windows/README.txt catalogue.bat

# Notepad on XP wraps nothing, and reads a file without a byte-order mark
# in the ANSI code page: the zip's README.txt is ASCII, 79 columns at most.
wide=$(awk 'length > 79 { print FNR ": " $0 }' windows/README.txt)
[ -z "$wide" ] || fail "windows/README.txt has lines over 79 columns:"$'\n'"$wide"
! LC_ALL=C grep -n '[^[:print:][:space:]]' windows/README.txt ||
  fail "windows/README.txt has bytes that are not ASCII (above)"
exit $failed
