(cd designs && shopt -s nocaseglob nullglob &&
  printf '%s\0' *.dst |
  xargs -0 -n1 -P8 sh -c 'l=$(vorlin "$1") &&
    printf "%s\n" "$l"' _) > catalogue.txt
