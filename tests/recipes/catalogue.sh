(cd designs && shopt -s nocaseglob nullglob &&
  for f in *.dst; do vorlin "$f"; done) > catalogue.txt
