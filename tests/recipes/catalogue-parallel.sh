(cd designs && shopt -s nocaseglob nullglob &&
  printf '%s\0' *.dst |
  xargs -0 -n64 -P"$(nproc)" sh -c 'for f; do
    [ -f "$f" ] && l=$(vorlin "$f") || continue
    printf "%s\n" "$l" || exit 255
  done' _) > catalogue.txt
