#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# hosts_test.sh VORLIN: examples/catalogue-hosts.sh against two "hosts",
# 127.0.0.2 and 127.0.0.3, served by an sshd of the test's own on the
# loopback (started here, stopped at the end), each with a folder of its
# own, and ::1 where the loopback has it; against a third address where
# nothing listens; and against hosts that ssh must not take for options.
# Exits 77 (a skip) where OpenSSH's server is not installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vorlin=$(realpath "$1")
sample=$here/../samples/rose.dst
sshd=/usr/sbin/sshd
for tool in "$sshd" ssh ssh-keygen; do
  command -v "$tool" >/dev/null || { echo "hosts_test.sh: $tool is missing; skipped"; exit 77; }
done
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# The sessions find vorlin on the PATH that sshd gives them.
mkdir -p "$work/bin" "$work/client"
cp "$vorlin" "$work/bin/vorlin"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/id"
cp "$work/id.pub" "$work/authorized_keys"
port=$((20000 + $$ % 20000))
ipv6=
grep -q '^0\{31\}1 ' /proc/net/if_inet6 2>/dev/null && ipv6=yes
cat >"$work/sshd_config" <<END
ListenAddress 127.0.0.2:$port
ListenAddress 127.0.0.3:$port
${ipv6:+ListenAddress [::1]:$port}
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
SetEnv PATH=$work/bin:/usr/bin:/bin
LogLevel INFO
END
cat >"$work/ssh_config" <<END
Host 127.0.0.* ::1
  Port $port
  User $(id -un)
  IdentityFile $work/id
  IdentitiesOnly yes
  UserKnownHostsFile /dev/null
  StrictHostKeyChecking no
  ConnectTimeout 5
  LogLevel ERROR
END
# The recipe's ssh, with the test's configuration.
printf '#!/bin/sh\nexec %s -F %s "$@"\n' "$(command -v ssh)" "$work/ssh_config" >"$work/client/ssh"
chmod 755 "$work/client/ssh"
# As root, sshd separates privileges in a folder that its package makes.
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd
"$sshd" -f "$work/sshd_config" -D -e 2>"$work/sshd.log" &
pid=$!
up=
for _ in $(seq 100); do
  PATH=$work/client:$PATH ssh 127.0.0.2 true 2>/dev/null && { up=yes; break; }
  kill -0 "$pid" 2>/dev/null || { cat "$work/sshd.log" >&2; exit 1; }
  # A user that sshd lets no one log in as (a locked account, such as
  # nobody, which a package may be built as): the test cannot run.
  if refused=$(grep -m1 'not allowed because' "$work/sshd.log"); then
    echo "hosts_test.sh: skipped, sshd lets no one log in as $(id -un): $refused"
    exit 77
  fi
  sleep 0.1
done
[ -n "$up" ] || echo "hosts_test.sh: no ssh session came up; the runs below will say why" >&2

mkdir -p "$work/shop 1" "$work/nas"
cp "$sample" "$work/shop 1/a.dst"
cp "$sample" "$work/shop 1/b.DST"
head -c 100 "$sample" >"$work/shop 1/short.dst"
cp "$sample" "$work/nas/c.dst"
run() { # HOST:FOLDER...: catalogue in $work/out, standard error in $work/err
  PATH=$work/client:$PATH timeout -s KILL 60 \
    bash "$here/../examples/catalogue-hosts.sh" "$@" >"$work/out" 2>"$work/err"
}

start=$(date +%s%N)
code=0
run "127.0.0.2:$work/shop 1" "127.0.0.3:$work/nas" || code=$?
took=$((($(date +%s%N) - start) / 1000000))
[ $code -eq 0 ] || fail "two hosts: exit $code"
want=$(printf '127.0.0.2:a;38 x 38mm;62;\r\n127.0.0.2:b;38 x 38mm;62;\r\n127.0.0.3:c;38 x 38mm;62;\r\n')
[ "$(sort "$work/out")" = "$want" ] || fail "two hosts catalogued:"$'\n'"$(od -c "$work/out")"
[ "$(cat "$work/err")" = "127.0.0.2: not catalogued: short.dst" ] ||
  fail "two hosts said:"$'\n'"$(cat "$work/err")"
echo "two hosts catalogued in $took ms"

# A host that does not answer fails the catalogue, and says which.
code=0
run "127.0.0.3:$work/nas" "127.0.0.4:$work/nas" || code=$?
[ $code -eq 1 ] || fail "a host down: exit $code, not 1"
grep -q '^catalogue-hosts.sh: 127.0.0.4: ' "$work/err" || fail "a host down said:"$'\n'"$(cat "$work/err")"
[ "$(cat "$work/out")" = "$(printf '127.0.0.3:c;38 x 38mm;62;\r')" ] ||
  fail "a host down catalogued:"$'\n'"$(od -c "$work/out")"

# An IPv6 host in brackets: ssh gets it without them, the names keep them.
if [ -n "$ipv6" ]; then
  code=0
  run "[::1]:$work/nas" "$(id -un)@[::1]:$work/nas" || code=$?
  [ $code -eq 0 ] || fail "IPv6 hosts: exit $code"$'\n'"$(cat "$work/err")"
  want=$(printf '[::1]:c;38 x 38mm;62;\r\n%s@[::1]:c;38 x 38mm;62;\r\n' "$(id -un)")
  [ "$(cat "$work/out")" = "$want" ] || fail "IPv6 hosts catalogued:"$'\n'"$(od -c "$work/out")"
else
  echo "skipped the IPv6 host: the loopback has no ::1 here"
fi

# A host is never one of ssh's options: -V would print ssh's version and
# exit 0, an empty catalogue taken for a whole one.
code=0
run "-V:$work/nas" || code=$?
[ $code -eq 1 ] || fail "a host -V: exit $code, not 1"
grep -qx 'catalogue-hosts.sh: -V: no complete catalogue' "$work/err" ||
  fail "a host -V said:"$'\n'"$(cat "$work/err")"

# Not HOST:FOLDER: the usage, and no ssh.
for arg in '' host '[::1]' '[::1]:' ':designs'; do
  code=0
  run "$arg" || code=$?
  [ $code -eq 1 ] && [ "$(cat "$work/err")" = "usage: catalogue-hosts.sh HOST:FOLDER..." ] ||
    fail "'$arg': exit $code, and said:"$'\n'"$(cat "$work/err")"
done
exit $failed
