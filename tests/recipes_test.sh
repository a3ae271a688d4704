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
# What the checks themselves need: without it they would prove nothing.
[ -z "$man" ] || command -v man >/dev/null ||
  { echo "recipes_test.sh: man is missing, to render $man" >&2; exit 1; }

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# A folder for one run: the designs, and what a catalogue must leave out:
# other extensions, an AppleDouble companion (._a.dst, which macOS leaves
# beside each design on a USB stick), a hidden dot-file, a folder, and a
# file too short to be a design.
make_designs() {
  rm -rf "$1" && mkdir -p "$1/designs"
  local n
  # "!" and "%" in names: cmd must not expand them, even with delayed
  # expansion on (cmd /v:on, or switched on in the registry).
  for n in a.dst b.DST c.Dst "with space.dst" "bang!.dst" '!a!.dst' '%a%.dst' x.dstx "x.dst~" \
    notes.txt ._a.dst .hidden.dst; do
    cp "$sample" "$1/designs/$n"
  done
  mkdir "$1/designs/sub.dst"
  # Last in any order of names, so that its exit 2 ends a loop.
  head -c 100 "$sample" >"$1/designs/zz-too-short.dst"
  # A FIFO that nobody writes: no line, and no hang.
  [ "$2" = windows ] || mkfifo "$1/designs/f.dst"
}

expected=$(printf '%s;38 x 38mm;62;\r\n' a b c "with space" "bang!" '!a!' '%a%' | LC_ALL=C sort)

check_catalogue() { # NAME FILE [EXPECTED]
  local got
  got=$(LC_ALL=C sort "$2")
  [ "$got" = "${3-$expected}" ] || fail "$1 catalogued:"$'\n'"$(od -c "$2")"
}

check_documented() { # RECIPE-FILE
  local text line rendered
  text=$(cat "$1")
  [[ $(cat "$here/../README.md") == *"$text"* ]] ||
    fail "$(basename "$1") does not stand in README.md as written"
  [ -n "$man" ] || return 0
  # man-db's seccomp sandbox stops libfaketime, which reprotest runs under.
  rendered=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$man" 2>/dev/null)
  while IFS= read -r line; do
    line=${line#"${line%%[![:space:]]*}"}
    grep -qF -- "$line" <<<"$rendered" || fail "$(basename "$1"): not in the man page: $line"
  done <"$1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $vorlin == *.exe ]]; then
  # The batch file must see dot-files as Windows does, not hidden.
  wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
  run_bat() { # FOLDER EXPANSION
    sed 's/$/\r/' "$here/recipes/catalogue.bat" >"$1/catalogue.bat"
    (cd "$1" && WINEPATH=$(winepath -w "${vorlin%/*}") \
      timeout 60 wine cmd /v:"$2" /c catalogue.bat </dev/null)
  }
  for expansion in off on; do
    make_designs "$work/bat" windows
    run_bat "$work/bat/designs" $expansion || fail "catalogue.bat under cmd /v:$expansion: exit $?"
    check_catalogue "catalogue.bat under cmd /v:$expansion" "$work/bat/designs/catalogue.txt"
  done
  mkdir -p "$work/empty"
  run_bat "$work/empty" off || fail "catalogue.bat in an empty folder: exit $?"
  check_catalogue "catalogue.bat in an empty folder" "$work/empty/catalogue.txt" ""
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
  # run RECIPE FOLDER: the recipe's exit; 137 if it hung (xargs uses 124).
  run() { (cd "$2" && PATH=$bin:$PATH timeout -s KILL 60 bash "$here/recipes/$1"); }
  for recipe in catalogue.sh catalogue-parallel.sh; do
    # 0 when the catalogue was written, whatever else the folder holds.
    make_designs "$work/$recipe" posix
    code=0
    run $recipe "$work/$recipe" || code=$?
    [ $code -eq 0 ] || fail "$recipe: exit $code"
    check_catalogue "$recipe" "$work/$recipe/catalogue.txt"
    rm -rf "$work/empty" && mkdir -p "$work/empty/designs"
    code=0
    run $recipe "$work/empty" || code=$?
    [ $code -eq 0 ] || fail "$recipe in an empty folder: exit $code"
    check_catalogue "$recipe in an empty folder" "$work/empty/catalogue.txt" ""
    # Not 0 when the catalogue cannot be written.
    rm "$work/$recipe/catalogue.txt"
    ln -s /dev/full "$work/$recipe/catalogue.txt"
    code=0
    run $recipe "$work/$recipe" 2>/dev/null || code=$?
    [ $code -ne 0 ] && [ $code -ne 137 ] || fail "$recipe onto a full disk: exit $code"
  done
fi
exit $failed
