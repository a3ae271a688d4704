#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine_prefix.sh STANDINS: starts the tests' wine prefix (WINEPREFIX) and
# its wineserver, which stays running for the runs. Wine maps COM and LPT
# names to the machine's own serial and parallel ports; here they map to
# empty files in STANDINS, which the tests watch for opens, and no name of
# the prefix leads to a device of the machine.
set -euo pipefail
standins=$1
mkdir -p "$standins"
quietly() { "$@" </dev/null >/dev/null 2>&1; }
quietly wineboot -i
for port in com1 com2 com3 com4 lpt1 lpt2 lpt3; do
  : >"$standins/$port"
  quietly wine reg add 'HKLM\Software\Wine\Ports' /v "${port^^}" /d "$standins/$port" /f
done
# The ports are mapped when the prefix boots.
quietly wineserver -k
quietly wineserver -p
quietly wineboot
# A port the overrides do not name is still mapped to the machine's own,
# under the next free number.
for link in "$WINEPREFIX"/dosdevices/*; do
  case $(readlink "$link") in
    /dev/*) rm -f "$link" ;;
  esac
done
for link in "$WINEPREFIX"/dosdevices/*; do
  case $(readlink "$link") in
    /dev/*) echo "wine_prefix.sh: $link still leads to a device" >&2; exit 1 ;;
  esac
done
for port in com1 lpt1; do
  [ "$(readlink "$WINEPREFIX/dosdevices/$port")" = "$standins/$port" ] ||
    { echo "wine_prefix.sh: $port is not its stand-in" >&2; exit 1; }
done
