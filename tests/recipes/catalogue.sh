(cd designs && shopt -s nocaseglob nullglob &&
  for f in *.dst; do
    [ -f "$f" ] || continue
    vorlin "$f" || [ $? -ne 3 ] || exit
  done) > catalogue.txt
