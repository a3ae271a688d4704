#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# recipes_test.sh VORLIN: runs the shipped catalogue recipes (examples/) on
# a folder that mixes designs, .dst in any case, with files that are not
# designs, and checks the catalogue, what they name on standard error and
# their exit status, also when vorlin cannot be run or fails and when the
# catalogue cannot be written. A VORLIN ending in .exe runs catalogue.bat
# under wine; any other, the bash recipes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../examples
vorlin=$(realpath "$1")
sample=$here/../samples/rose.dst
failed=0

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# A folder for one run: the designs, and what a catalogue must leave out:
# other extensions, an AppleDouble companion (._a.dst, which macOS leaves
# beside each design on a USB stick), a hidden dot-file, a folder, and a
# file too short to be a design.
make_designs() {
  rm -rf "$1" && mkdir -p "$1"
  local n
  # "!" and "%" in names: cmd must not expand them, even with delayed
  # expansion on (cmd /v:on, or switched on in the registry).
  for n in a.dst b.DST c.Dst "with space.dst" "bang!.dst" '!a!.dst' '%a%.dst' x.dstx "x.dst~" \
    notes.txt ._a.dst .hidden.dst; do
    cp "$sample" "$1/$n"
  done
  mkdir "$1/sub.dst"
  # Last in any order of names, so that its exit 2 ends a loop.
  head -c 100 "$sample" >"$1/zz-too-short.dst"
  # A FIFO that nobody writes: no line, and no hang.
  [ "$2" = windows ] || mkfifo "$1/f.dst"
}

expected=$(printf '%s;38 x 38mm;62;\r\n' a b c "with space" "bang!" '!a!' '%a%' | LC_ALL=C sort)

check_catalogue() { # NAME FILE [EXPECTED]
  local got
  [ -f "$2" ] || { fail "$1 wrote no catalogue"; return; }
  got=$(LC_ALL=C sort "$2")
  [ "$got" = "${3-$expected}" ] || fail "$1 catalogued:"$'\n'"$(od -c "$2")"
}

check_named() { # NAME STDERR-FILE EXPECTED-LINES
  local got
  got=$(tr -d '\r' <"$2" | LC_ALL=C sort)
  [ "$got" = "$(LC_ALL=C sort <<<"$3")" ] || fail "$1 said on standard error:"$'\n'"$got"
}

check_one_line() { # NAME STDERR-FILE
  [ "$(tr -d '\r' <"$2" | wc -l)" -eq 1 ] || fail "$1 said, not in one line:"$'\n'"$(cat "$2")"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The unreadable rows run as nobody, who must reach the recipes and vorlin.
chmod 755 "$work"
cp -r "$examples" "$work/examples"
chmod -R a+rX "$work/examples"
examples=$work/examples
if [[ $vorlin == *.exe ]]; then
  # The batch file must see dot-files as Windows does, not hidden.
  wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
  winpath=$(winepath -w "${vorlin%/*}")
  put_bat() { # FOLDER
    sed 's/$/\r/' "$examples/catalogue.bat" >"$1/catalogue.bat"
  }
  # run_bat FOLDER EXPANSION [PATH]: catalogue.bat run there, its standard
  # output in $work/stdout, standard error in $work/stderr.
  run_bat() {
    (cd "$1" && WINEPATH=${3-$winpath} timeout 60 wine cmd /v:"$2" /c catalogue.bat \
      </dev/null >"$work/stdout" 2>"$work/stderr")
  }
  # click_bat FOLDER [PATH]: catalogue.bat run as a double-click in
  # Explorer runs it, cmd /c ""PATH" ". wine's cmd has no cmdcmdline of its
  # own: the environment gives it that command line.
  click_bat() {
    local bat
    bat=$(winepath -w "$1/catalogue.bat")
    (cd "$1" && cmdcmdline="C:\\windows\\system32\\cmd.exe /c \"\"$bat\" \"" \
      WINEPATH=${2-$winpath} timeout 60 wine cmd /c "$bat" \
      </dev/null >"$work/stdout" 2>"$work/stderr")
  }
  waited() { grep -q 'Press any key' "$work/stdout"; }
  for expansion in off on; do
    make_designs "$work/bat" windows
    put_bat "$work/bat"
    run_bat "$work/bat" $expansion || fail "catalogue.bat under cmd /v:$expansion: exit $?"
    check_catalogue "catalogue.bat under cmd /v:$expansion" "$work/bat/catalogue.txt"
    check_named "catalogue.bat under cmd /v:$expansion" "$work/stderr" \
      "not catalogued: zz-too-short.dst"
    ! waited || fail "catalogue.bat under cmd /v:$expansion waited for a key"
  done
  # Again, over the catalogue.txt of the first run: written anew.
  run_bat "$work/bat" off || fail "catalogue.bat run a second time: exit $?"
  check_catalogue "catalogue.bat run a second time" "$work/bat/catalogue.txt"
  # Run from another folder, as a double-click in Explorer may, and from
  # another drive, where a cd without /d would stay: the catalogue is still
  # of the batch file's own folder, and only there.
  cdrive=$(winepath -u 'C:\')vorlin-recipes-test
  for from in "$work" "$cdrive"; do
    mkdir -p "$from" && rm -f "$from/catalogue.txt"
    make_designs "$work/bat" windows
    put_bat "$work/bat"
    (cd "$from" && WINEPATH=$winpath timeout 60 \
      wine cmd /c "$(winepath -w "$work/bat/catalogue.bat")" </dev/null >/dev/null 2>&1) ||
      fail "catalogue.bat run from $from: exit $?"
    check_catalogue "catalogue.bat run from $from" "$work/bat/catalogue.txt"
    [ ! -e "$from/catalogue.txt" ] || fail "catalogue.bat run from $from wrote a catalogue there"
  done
  rm -rf "$cdrive"
  mkdir -p "$work/empty"
  put_bat "$work/empty"
  run_bat "$work/empty" off || fail "catalogue.bat in an empty folder: exit $?"
  check_catalogue "catalogue.bat in an empty folder" "$work/empty/catalogue.txt" ""
  # Loud when it fails: no vorlin (cmd's 9009), which leaves the last
  # catalogue as it was; no catalogue.
  printf 'the last catalogue\r\n' >"$work/bat/catalogue.txt"
  code=0
  run_bat "$work/bat" off 'C:\windows' || code=$?
  [ $code -eq 1 ] || fail "catalogue.bat without vorlin: exit $code, not 1"
  check_one_line "catalogue.bat without vorlin" "$work/stderr"
  check_catalogue "catalogue.bat without vorlin" "$work/bat/catalogue.txt" \
    "$(printf 'the last catalogue\r')"
  ! waited || fail "catalogue.bat without vorlin waited for a key"
  make_designs "$work/bat" windows
  put_bat "$work/bat"
  mkdir "$work/bat/catalogue.txt"
  code=0
  run_bat "$work/bat" off || code=$?
  [ $code -eq 1 ] || fail "catalogue.bat with a folder catalogue.txt: exit $code, not 1"
  check_one_line "catalogue.bat with a folder catalogue.txt" "$work/stderr"
  # A full disk: vorlin exits 3 on the first design, and the batch file
  # stops there. Only where root can mount a small tmpfs.
  mkdir -p "$work/full"
  if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
    trap 'umount "$work/full"; rm -rf "$work"' EXIT
    cp "$sample" "$work/full/a.dst"
    cp "$sample" "$work/full/b.dst"
    put_bat "$work/full"
    dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null || true
    code=0
    run_bat "$work/full" off || code=$?
    [ $code -eq 1 ] || fail "catalogue.bat onto a full disk: exit $code, not 1"
    check_one_line "catalogue.bat onto a full disk" "$work/stderr"
    grep -q 'not complete' "$work/stderr" ||
      fail "catalogue.bat onto a full disk said:"$'\n'"$(cat "$work/stderr")"
  else
    echo "skipped catalogue.bat onto a full disk: no tmpfs can be mounted here (needs root)"
  fi
  # Double-clicked, its window closes when it ends: it waits for a key
  # when it has said something, and only then.
  make_designs "$work/bat" windows
  put_bat "$work/bat"
  code=0
  click_bat "$work/bat" 'C:\windows' || code=$?
  [ $code -eq 1 ] || fail "catalogue.bat double-clicked without vorlin: exit $code, not 1"
  waited || fail "catalogue.bat double-clicked without vorlin did not wait for a key"
  click_bat "$work/bat" || fail "catalogue.bat double-clicked: exit $?"
  check_catalogue "catalogue.bat double-clicked" "$work/bat/catalogue.txt"
  waited || fail "catalogue.bat double-clicked, naming a design, did not wait for a key"
  rm "$work/bat/zz-too-short.dst"
  click_bat "$work/bat" || fail "catalogue.bat double-clicked, with nothing to say: exit $?"
  ! waited || fail "catalogue.bat double-clicked, with nothing to say, waited for a key"
  exit $failed
fi

# A cross build's vorlin runs under VORLIN_EMULATOR: the recipes call a
# vorlin on the PATH that starts it there. The copy is for nobody to run.
bin=$work/bin
mkdir -p "$bin"
cp "$vorlin" "$bin/vorlin.real"
if [ -n "${VORLIN_EMULATOR:-}" ]; then
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$VORLIN_EMULATOR" "$bin/vorlin.real" >"$bin/vorlin"
else
  mv "$bin/vorlin.real" "$bin/vorlin"
fi
chmod 755 "$bin" "$bin/vorlin"
# What the recipes need besides vorlin, on a PATH without it: an installed
# /usr/bin/vorlin must not stand in for a missing one.
mkdir -p "$work/tools"
for tool in sh bash xargs nproc; do
  ln -s "$(command -v "$tool")" "$work/tools/$tool"
done
# Stand-ins for a vorlin that cannot run; for another program of that
# name, which exits 1 without an argument as vorlin does; and for one that
# passes for vorlin but fails on every design.
mkdir -p "$work/garbage" "$work/fake" "$work/failing"
echo 'not a program' >"$work/garbage/vorlin"
printf '#!/bin/sh\n[ $# -gt 0 ] || exit 1\necho "usage: vorlin [-v] ARCHIVE"\n' \
  >"$work/fake/vorlin"
printf '#!/bin/sh\n[ "$1" != /dev/stdin ] || exec %s "$@"\nexit 3\n' "$bin/vorlin" \
  >"$work/failing/vorlin"
chmod 755 "$work/garbage/vorlin" "$work/fake/vorlin" "$work/failing/vorlin"

# run RECIPE FOLDER [PATH]: the recipe's exit, 137 if it hung; the
# catalogue in FOLDER.txt, standard error in $work/stderr. timeout is
# found on the test's PATH, the recipe on PATH.
run() {
  timeout -s KILL 60 env PATH="${3-$bin:$PATH}" bash "$examples/$1" "$2" >"$2.txt" \
    2>"$work/stderr"
}
# The same as nobody, who cannot read a design that root can.
as_nobody=()
if [ "$(id -u)" -eq 0 ]; then
  if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    as_nobody=(skip)
  fi
fi

for recipe in catalogue.sh catalogue-parallel.sh; do
  # 0 when the catalogue was written, whatever else the folder holds; each
  # design without a line is named.
  make_designs "$work/$recipe" posix
  code=0
  run $recipe "$work/$recipe" || code=$?
  [ $code -eq 0 ] || fail "$recipe: exit $code"
  check_catalogue "$recipe" "$work/$recipe.txt"
  check_named "$recipe" "$work/stderr" "not catalogued: zz-too-short.dst"
  rm -rf "$work/empty" && mkdir -p "$work/empty"
  code=0
  run $recipe "$work/empty" || code=$?
  [ $code -eq 0 ] || fail "$recipe in an empty folder: exit $code"
  check_catalogue "$recipe in an empty folder" "$work/empty.txt" ""
  # An unreadable design is named too.
  if [ "${as_nobody[*]}" != skip ]; then
    rm -rf "$work/locked" && mkdir -p "$work/locked"
    cp "$sample" "$work/locked/a.dst"
    cp "$sample" "$work/locked/locked.dst"
    chmod 755 "$work/locked" && chmod 644 "$work/locked/a.dst" && chmod 0 "$work/locked/locked.dst"
    code=0
    PATH=$bin:$PATH timeout -s KILL 60 "${as_nobody[@]}" bash "$examples/$recipe" "$work/locked" \
      >"$work/locked.txt" 2>"$work/stderr" || code=$?
    [ $code -eq 0 ] || fail "$recipe with an unreadable design: exit $code"
    check_catalogue "$recipe with an unreadable design" "$work/locked.txt" \
      "$(printf 'a;38 x 38mm;62;\r')"
    check_named "$recipe with an unreadable design" "$work/stderr" "not catalogued: locked.dst"
  else
    echo "skipped $recipe with an unreadable design: root cannot become nobody here"
  fi
  # Loud when it fails: no vorlin on the PATH (127), one that cannot be
  # run (126), another program, one that fails, a catalogue that cannot be
  # written. Nothing but designs' lines goes into the catalogue.
  for how in missing garbage fake failing; do
    case $how in
      missing) path=$work/tools ;;
      *) path=$work/$how:$work/tools ;;
    esac
    code=0
    run $recipe "$work/$recipe" "$path" || code=$?
    [ $code -ne 0 ] && [ $code -ne 137 ] || fail "$recipe with a $how vorlin: exit $code"
    [ -s "$work/stderr" ] || fail "$recipe with a $how vorlin said nothing"
    [ $how = failing ] || check_one_line "$recipe with a $how vorlin" "$work/stderr"
    [ ! -s "$work/$recipe.txt" ] ||
      fail "$recipe with a $how vorlin catalogued:"$'\n'"$(cat "$work/$recipe.txt")"
  done
  # A folder is the folder named, whatever its name: "-" is not cd's
  # $OLDPWD, -L and -P are not its options (which go $HOME), and a
  # relative one is not looked up in CDPATH.
  for folder in - -L -P designs; do
    rm -rf "$work/names" && mkdir -p "$work/names/$folder" "$work/elsewhere/$folder"
    cp "$sample" "$work/names/$folder/right.dst"
    cp "$sample" "$work/elsewhere/$folder/wrong.dst"
    cp "$sample" "$work/elsewhere/wrong.dst"
    code=0
    (cd "$work/names" && HOME=$work/elsewhere OLDPWD=$work/elsewhere CDPATH=$work/elsewhere \
      PATH=$bin:$PATH timeout -s KILL 60 bash "$examples/$recipe" "$folder") \
      >"$work/names.txt" 2>"$work/stderr" || code=$?
    [ $code -eq 0 ] || fail "$recipe on a folder $folder: exit $code"
    check_catalogue "$recipe on a folder $folder" "$work/names.txt" \
      "$(printf 'right;38 x 38mm;62;\r')"
  done
  code=0
  PATH=$bin:$PATH timeout -s KILL 60 bash "$examples/$recipe" "$work/$recipe" >/dev/full \
    2>"$work/stderr" || code=$?
  [ $code -ne 0 ] && [ $code -ne 137 ] || fail "$recipe onto a full disk: exit $code"
  [ -s "$work/stderr" ] || fail "$recipe onto a full disk said nothing"
done

# A name that the 255-byte cut cannot open: exFAT holds 255 UTF-16 units,
# so 130 Cyrillic letters (264 bytes in UTF-8). Only where an exFAT image
# can be loop-mounted through FUSE (root, exfat-fuse).
long=$(printf 'я%.0s' $(seq 130)).dst
if [ "$(id -u)" -eq 0 ] && command -v mount.exfat-fuse mkfs.exfat losetup >/dev/null &&
  truncate -s 8M "$work/exfat.img" && mkfs.exfat "$work/exfat.img" >/dev/null 2>&1 &&
  loop=$(losetup -f --show "$work/exfat.img" 2>/dev/null); then
  mkdir -p "$work/exfat"
  if mount.exfat-fuse -o uid=0 "$loop" "$work/exfat" >/dev/null 2>&1; then
    cp "$sample" "$work/exfat/a.dst"
    cp "$sample" "$work/exfat/$long"
    for recipe in catalogue.sh catalogue-parallel.sh; do
      code=0
      run $recipe "$work/exfat" || code=$?
      [ $code -eq 0 ] || fail "$recipe on exFAT: exit $code"
      check_catalogue "$recipe on exFAT" "$work/exfat.txt" "$(printf 'a;38 x 38mm;62;\r')"
      check_named "$recipe on exFAT" "$work/stderr" "not catalogued: $long"
    done
    umount "$work/exfat"
  else
    echo "skipped the long name: exFAT cannot be mounted here"
  fi
  losetup -d "$loop"
else
  echo "skipped the long name: no loop-mounted exFAT here (needs root and exfat-fuse)"
fi
exit $failed
