#!/bin/bash
# catalogue-hosts.sh HOST:FOLDER... > catalogue.txt: the designs of
# several machines, each name prefixed with its HOST and a colon. Each
# host runs catalogue-parallel.sh (kept beside this file) on its FOLDER,
# over ssh, all hosts at once. Exit 0 when every host's catalogue was
# written.
here=$(dirname "$0")
[ $# -gt 0 ] || set -- ''
for spec; do
  if [[ $spec != ?*:?* ]]; then
    echo "usage: catalogue-hosts.sh HOST:FOLDER..." >&2
    exit 1
  fi
done
parts=$(mktemp -d) || exit 1
trap 'rm -rf "$parts"' EXIT

catalogue_host() { # PART HOST FOLDER
  local folder="'${3//\'/\'\\\'\'}'"
  set -o pipefail
  ssh -o BatchMode=yes "$2" "bash -s -- $folder" \
    <"$here/catalogue-parallel.sh" 2> >(sed "s|^|$2: |" >&2) |
    sed "s|^|$2:|" >"$parts/$1"
}

hosts=() pids=()
for spec in "$@"; do
  hosts+=("${spec%%:*}")
  catalogue_host ${#pids[@]} "${spec%%:*}" "${spec#*:}" &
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
