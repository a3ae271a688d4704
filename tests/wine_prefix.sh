#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine_prefix.sh STANDINS: starts the tests' wine prefix (WINEPREFIX) and
# its wineserver, which stays running for the runs. Wine maps COM and LPT
# names to the machine's own serial and parallel ports; here they map to
# empty files in STANDINS, which the tests watch for opens, and no name of
# the prefix leads to a device of the machine. Drive T: is an empty folder
# of the prefix until a row maps it to its own.
set -euo pipefail
standins=$1
mkdir -p "$standins"
quietly() { "$@" </dev/null >/dev/null 2>&1; }
quietly wineboot -i
for port in com1 com2 com3 com4 lpt1 lpt2 lpt3; do
  : >"$standins/$port"
  quietly wine reg add 'HKLM\Software\Wine\Ports' /v "${port^^}" /d "$standins/$port" /f
done
# Drive T:, which rows point at their own folders, is known from the boot,
# so that its volume (\\?\T:) opens as a drive's does on Windows.
mkdir -p "$WINEPREFIX/drive_t"
ln -sfn "$WINEPREFIX/drive_t" "$WINEPREFIX/dosdevices/t:"
# The ports and the drive are mapped when the prefix boots.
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
