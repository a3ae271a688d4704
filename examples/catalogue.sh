#!/bin/bash
# catalogue.sh [FOLDER] > catalogue.txt: one line per design in FOLDER,
# one design after another. Names each .dst that gives no line on
# standard error. Exit 0 when the catalogue was written.
cd "${1:-.}" || exit 1
vorlin 2>/dev/null
if [ $? -ne 1 ]; then
  echo "catalogue.sh: vorlin cannot be run (not on the PATH?)" >&2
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
