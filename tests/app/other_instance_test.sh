#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/other_instance.sh: silent without another instance, and says so while one holds the lock.
set -euo pipefail
script="$(dirname "$0")/../../tools/other_instance.sh"
export XDG_RUNTIME_DIR="$(mktemp -d)"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
if out="$(bash "$script")"; then
  echo "FAIL: reported another instance while none runs: $out"
  exit 1
fi
[ -z "$out" ] || { echo "FAIL: said something while none runs: $out"; exit 1; }
# This shell holds the lock as a monitoring instance does, on a descriptor of its own.
lock="$XDG_RUNTIME_DIR/UECS-VELK.lock"
exec 9>"$lock"
flock -n 9
out="$(bash "$script")" || { echo "FAIL: did not see the instance holding $lock"; exit 1; }
grep -q "別のウィンドウが監視中のため、履歴参照モードで起動しました" <<<"$out" ||
  { echo "FAIL: no notice: $out"; exit 1; }
echo "PASS"
