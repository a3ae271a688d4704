#!/bin/bash
# catalogue-parallel.sh [FOLDER] > catalogue.txt: one line per design in
# FOLDER, one run per core, in no particular order; each line is written
# whole, in one write. Names each .dst that gives no line on standard
# error. Exit 0 when the catalogue was written.
folder=${1:-.}
# After ./, a folder is never cd's "-" or an option, nor one in CDPATH.
[[ $folder == /* ]] || folder=./$folder
cd "$folder" || exit 1
# vorlin itself, not any program of that name: a header's line.
printf -v header '%-256s' 'ST:    100'
line=$(vorlin /dev/stdin <<<"$header" 2>/dev/null)
if [ "$line" != $'/dev/stdin;0 x 0mm;100;\r' ]; then
  echo "catalogue-parallel.sh: vorlin cannot be run or is not vorlin" >&2
  exit 1
fi
shopt -s nocaseglob nullglob
designs=(*.dst)
[ ${#designs[@]} -gt 0 ] || exit 0
printf '%s\0' "${designs[@]}" |
  xargs -0 -n64 -P"$(nproc)" sh -c 'for f; do
    [ -f "$f" ] || continue
    l=$(vorlin "$f" 2>/dev/null)
    case $? in
      0) printf "%s\n" "$l" || exit 255 ;;
      2) echo "not catalogued: $f" >&2 ;;
      *) echo "catalogue-parallel.sh: vorlin failed on $f" >&2
         exit 255 ;;
    esac
  done' _
