#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The season simulation in CI: builds season-sim with a short record ring (build-sim/) and runs
# 400 simulated days with every kind of fault that holds, for a fixed seed and for one that
# changes per run. Usage: tools/season_sim.sh [DAYS]
set -euo pipefail
cd "$(dirname "$0")/.."
days="${1:-400}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S . -B build-sim -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_CORE_ONLY=ON \
  -DVELK_TESTS=OFF -DVELK_BENCH=OFF -DVELK_RING_DAYS=14 "${launcher[@]}" >/dev/null
cmake --build build-sim --target season-sim --parallel "$(nproc)"
sim=build-sim/tools/season_sim/season-sim
# Restarts while the disk is full lose the lines waiting for it (kept in memory only), so they
# wait for the space to come back here.
faults=(--no-restart-while-full)
seed="${SEASON_SEED:-$(( $(date +%s) % 1000000 ))}"
status=0
for s in 1 "$seed"; do
  echo "-- seed $s, $days days (rerun: tools/season_sim.sh builds it; then $sim --seed $s --days $days ${faults[*]} --verbose)"
  "$sim" --seed "$s" --days "$days" "${faults[@]}" || status=1
done
exit "$status"
