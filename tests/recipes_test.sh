#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# recipes_test.sh VORLIN [MANPAGE]: runs the catalogue recipes of the README
# as written, each on a folder that mixes .dst in any case with files that
# are not designs, and checks that each recipe stands in README.md, and in
# the man page when one is given, word for word. A VORLIN ending in .exe runs
# the batch file under wine; any other, the bash recipes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vorlin=$(realpath "$1")
man=${2:-}
sample=$here/../samples/rose.dst
failed=0

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# A folder for one run: the designs, and what a catalogue must leave out.
make_designs() {
  rm -rf "$1" && mkdir -p "$1/designs"
  local n
  # "!" and "%" in names: cmd must not expand them, even with delayed
  # expansion on (cmd /v:on, or switched on in the registry).
  for n in a.dst b.DST c.Dst "with space.dst" "bang!.dst" '!a!.dst' '%a%.dst' x.dstx "x.dst~" \
    notes.txt; do
    cp "$sample" "$1/designs/$n"
  done
  # A FIFO that nobody writes: no line, and no hang.
  [ "$2" = windows ] || mkfifo "$1/designs/f.dst"
}

expected=$(printf '%s;38 x 38mm;62;\r\n' a b c "with space" "bang!" '!a!' '%a%' | LC_ALL=C sort)

check_catalogue() { # NAME FILE
  local got
  got=$(LC_ALL=C sort "$2")
  [ "$got" = "$expected" ] || fail "$1 catalogued:"$'\n'"$(od -c "$2")"
}

check_documented() { # RECIPE-FILE
  local text line rendered
  text=$(cat "$1")
  [[ $(cat "$here/../README.md") == *"$text"* ]] ||
    fail "$(basename "$1") does not stand in README.md as written"
  [ -n "$man" ] || return 0
  rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$man" 2>/dev/null)
  while IFS= read -r line; do
    line=${line#"${line%%[![:space:]]*}"}
    grep -qF -- "$line" <<<"$rendered" || fail "$(basename "$1"): not in the man page: $line"
  done <"$1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $vorlin == *.exe ]]; then
  for expansion in off on; do
    make_designs "$work/bat" windows
    sed 's/$/\r/' "$here/recipes/catalogue.bat" >"$work/bat/designs/catalogue.bat"
    (cd "$work/bat/designs" && WINEPATH=$(winepath -w "${vorlin%/*}") \
      timeout 60 wine cmd /v:$expansion /c catalogue.bat </dev/null) ||
      fail "catalogue.bat under cmd /v:$expansion: exit $?"
    check_catalogue "catalogue.bat under cmd /v:$expansion" "$work/bat/designs/catalogue.txt"
  done
else
  for recipe in catalogue.sh catalogue-parallel.sh catalogue.bat; do
    check_documented "$here/recipes/$recipe"
  done
  [[ $(cat "$here/../windows/README.txt") == *"$(cat "$here/recipes/catalogue.bat")"* ]] ||
    fail "catalogue.bat does not stand in windows/README.txt as written"
  # A cross build's vorlin runs under VORLIN_EMULATOR: the recipes call a
  # vorlin on the PATH that starts it there.
  bin=${vorlin%/*}
  if [ -n "${VORLIN_EMULATOR:-}" ]; then
    bin=$work/bin
    mkdir -p "$bin"
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$VORLIN_EMULATOR" "$vorlin" >"$bin/vorlin"
    chmod +x "$bin/vorlin"
  fi
  for recipe in catalogue.sh catalogue-parallel.sh; do
    make_designs "$work/$recipe" posix
    (cd "$work/$recipe" && PATH=$bin:$PATH timeout 60 bash "$here/recipes/$recipe") ||
      [ $? -ne 124 ] || fail "$recipe hung"
    check_catalogue "$recipe" "$work/$recipe/catalogue.txt"
  done
fi
exit $failed
