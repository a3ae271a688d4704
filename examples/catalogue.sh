#!/bin/bash
# catalogue.sh [FOLDER] > catalogue.txt: one line per design in FOLDER,
# one design after another. Names each .dst that gives no line on
# standard error. Exit 0 when the catalogue was written.
folder=${1:-.}
# After ./, a folder is never cd's "-" or an option, nor one in CDPATH.
[[ $folder == /* ]] || folder=./$folder
cd "$folder" || exit 1
# vorlin itself, not any program of that name: a header's line.
printf -v header '%-256s' 'ST:    100'
line=$(vorlin /dev/stdin <<<"$header" 2>/dev/null)
if [ "$line" != $'/dev/stdin;0 x 0mm;100;\r' ]; then
  echo "catalogue.sh: vorlin cannot be run or is not vorlin" >&2
  exit 1
fi
shopt -s nocaseglob nullglob
for f in *.dst; do
  [ -f "$f" ] || continue
  vorlin "$f" 2>/dev/null
  case $? in
    0) ;;
    2) echo "not catalogued: $f" >&2 ;;
    3) echo "catalogue.sh: the catalogue could not be written" >&2
       exit 3 ;;
    *) echo "catalogue.sh: vorlin failed on $f" >&2; exit 1 ;;
  esac
done
