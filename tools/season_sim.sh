#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The season simulation in CI: builds season-sim with a short record ring (build-sim/) and runs
# 400 simulated days with every kind of fault, for a fixed seed and for one that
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
# Every kind of fault; SEASON_FAULTS="--no-disk-full" (for instance) leaves kinds out.
read -r -a faults <<<"${SEASON_FAULTS-}"
seed="${SEASON_SEED:-$(( $(date +%s) % 1000000 ))}"
# The two seeds side by side, one per core; each prints its summary when it ends.
pids=()
# The fixed seed must meet every kind of the fault mix within its 400 days.
for s in 1 "$seed"; do
  extra=()
  [ "$s" = 1 ] && [ "$days" -ge 400 ] && [ -z "${faults[*]}" ] && extra=(--require-mix)
  echo "-- seed $s, $days days (rerun: $sim --seed $s --days $days ${faults[*]} ${extra[*]} --verbose)"
  "$sim" --seed "$s" --days "$days" "${faults[@]}" "${extra[@]}" &
  pids+=("$!")
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit "$status"
