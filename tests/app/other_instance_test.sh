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
lock="$XDG_RUNTIME_DIR/UECS-VELK.lock"
flock "$lock" sleep 30 &
holder=$!
trap 'kill "$holder" 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
for _ in $(seq 50); do
  flock -n "$lock" true 2>/dev/null || break
  sleep 0.1
done
out="$(bash "$script")" || { echo "FAIL: did not see the instance holding $lock"; exit 1; }
grep -q "別のウィンドウが監視中のため、履歴参照モードで起動しました" <<<"$out" ||
  { echo "FAIL: no notice: $out"; exit 1; }
echo "PASS"
