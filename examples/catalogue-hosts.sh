#!/bin/bash
# catalogue-hosts.sh HOST:FOLDER... > catalogue.txt: the designs of
# several machines, each name prefixed with its HOST and a colon. Each
# host runs catalogue-parallel.sh (kept beside this file) on its FOLDER,
# over ssh, all hosts at once. Exit 0 when every host's catalogue was
# written.
here=$(dirname "$0")
[ $# -gt 0 ] || set -- ''
# A HOST with colons in it, an IPv6 address, goes in brackets, as for
# scp ([::1]:designs, user@[::1]:designs): ssh is given it without
# them, and the names start with it as written.
hosts=() targets=() folders=()
for arg; do
  if [[ $arg =~ ^(([^:[]*)\[([^]]+)\]):(.+)$ ]]; then
    hosts+=("${BASH_REMATCH[1]}")
    targets+=("${BASH_REMATCH[2]}${BASH_REMATCH[3]}")
    folders+=("${BASH_REMATCH[4]}")
  elif [[ $arg =~ ^([^:[]+):(.+)$ ]]; then
    hosts+=("${BASH_REMATCH[1]}")
    targets+=("${BASH_REMATCH[1]}")
    folders+=("${BASH_REMATCH[2]}")
  else
    echo "usage: catalogue-hosts.sh HOST:FOLDER..." >&2
    exit 1
  fi
done
parts=$(mktemp -d) || exit 1
trap 'rm -rf "$parts"' EXIT

catalogue_host() { # PART HOST TARGET FOLDER
  local folder="'${4//\'/\'\\\'\'}'"
  set -o pipefail
  ssh -o BatchMode=yes -- "$3" "bash -s -- $folder" \
    <"$here/catalogue-parallel.sh" 2> >(sed "s|^|$2: |" >&2) |
    sed "s|^|$2:|" >"$parts/$1"
}

pids=()
for i in "${!hosts[@]}"; do
  catalogue_host "$i" "${hosts[$i]}" "${targets[$i]}" "${folders[$i]}" &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "catalogue-hosts.sh: ${hosts[$i]}: no complete catalogue" >&2
    failed=1
  fi
  cat "$parts/$i" || failed=1
done
exit $failed
