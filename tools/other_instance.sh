#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tells whether another UECS-VELK instance monitors on this PC: it holds the single-instance lock
# ($XDG_RUNTIME_DIR/UECS-VELK.lock, or the same name in the temporary folder). When one does,
# says so and exits 0; otherwise exits 1 without a word.
set -euo pipefail
lock_dir="${XDG_RUNTIME_DIR:-}"
[ -n "$lock_dir" ] && [ -d "$lock_dir" ] || lock_dir="${TMPDIR:-/tmp}"
lock="$lock_dir/UECS-VELK.lock"
if [ -e "$lock" ] && ! flock -n "$lock" true 2>/dev/null; then
  echo "Another UECS-VELK instance is monitoring (it holds $lock):"
  echo "  別のウィンドウが監視中のため、履歴参照モードで起動しました"
  exit 0
fi
exit 1
