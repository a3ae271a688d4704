#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# notices_test.sh ARTEFACT...: each .deb and Windows zip carries vorlin's
# licence and the notices of the runtime linked into its program: musl's
# in the .deb's copyright file and beside it, mingw-w64's in the zip's
# NOTICES.txt, in CR LF after a UTF-8 byte-order mark. The notices are the
# linked runtime's own: where its package is installed, notices/ must match
# its copyright file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
for pkg in musl:musl.txt mingw-w64-common:mingw-w64.txt; do
  installed=/usr/share/doc/${pkg%%:*}/copyright
  [ ! -f "$installed" ] || cmp -s "$installed" "$here/notices/${pkg#*:}" ||
    fail "notices/${pkg#*:} is not $installed: copy the linked runtime's notices again"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for artefact; do
  rm -rf "$work/x" && mkdir "$work/x"
  case $artefact in
    *.deb)
      dpkg-deb -x "$artefact" "$work/x"
      doc=$work/x/usr/share/doc/vorlin
      grep -q 'Copyright: 2026 The vorlin authors' "$doc/copyright" ||
        fail "$artefact: no vorlin copyright"
      grep -q 'Rich Felker' "$doc/copyright" || fail "$artefact: no musl copyright in copyright"
      # dh_compress compresses it, as Debian compresses documentation.
      { cat "$doc/notices/musl.txt" 2>/dev/null || zcat "$doc/notices/musl.txt.gz"; } |
        cmp -s - "$here/notices/musl.txt" || fail "$artefact: no notices/musl.txt"
      ;;
    *.zip)
      unzip -q "$artefact" -d "$work/x"
      dir=$(echo "$work"/x/*)
      cmp -s <(tr -d '\r' <"$dir/LICENSE.txt") "$here/LICENSE" || fail "$artefact: no LICENSE.txt"
      # Notepad before Windows 10 reads UTF-8 as such only after a
      # byte-order mark.
      [ "$(head -c 3 "$dir/NOTICES.txt" | od -An -tx1)" = " ef bb bf" ] ||
        fail "$artefact: NOTICES.txt does not start with a UTF-8 byte-order mark"
      cmp -s <(tail -c +4 "$dir/NOTICES.txt" | tr -d '\r') "$here/notices/mingw-w64.txt" ||
        fail "$artefact: no NOTICES.txt with mingw-w64's notices"
      ! grep -qv $'\r$' "$dir/NOTICES.txt" || fail "$artefact: NOTICES.txt not in CR LF"
      ;;
    *) fail "$artefact: neither a .deb nor a zip" ;;
  esac
done
exit $failed
