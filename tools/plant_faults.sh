#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plants the faults of tools/plant_faults.list one at a time in a copy of the tree (the working
# tree as it stands, without build folders), builds the season simulation and the core unit
# tests, runs CI's fixed seed (seed 1, 400 days, ending at the first violation) and the core unit
# tests against each, and prints a table of what caught which fault. The unplanted copy runs
# first: both must pass it. Long: run it with the machine to spare, not in CI.
# Usage: tools/plant_faults.sh [FIRST [LAST]]   (plant numbers, 1-based; all by default)
# PLANT_DAYS (400), PLANT_WORK (a new temporary folder), PLANT_BASELINE=0 skips the unplanted run,
# PLANT_TESTS=0 leaves the unit tests out (their column says "not run").
set -euo pipefail
cd "$(dirname "$0")/.."
list="$PWD/tools/plant_faults.list"
days="${PLANT_DAYS:-400}"
work="${PLANT_WORK:-$(mktemp -d /tmp/plant_faults_XXXXXX)}"
copy="$work/tree"
mkdir -p "$copy"
tar -C "$PWD" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$copy" -xf -
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$copy" CCACHE_NOHASHDIR=1
fi
# The simulation with the short ring CI uses; the unit tests with the program's ring.
nice -n 15 cmake -S "$copy" -B "$copy/build-sim" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELK_CORE_ONLY=ON -DVELK_TESTS=OFF -DVELK_BENCH=OFF -DVELK_RING_DAYS=14 "${launcher[@]}" >/dev/null
[ "${PLANT_TESTS:-1}" = 0 ] || nice -n 15 cmake -S "$copy" -B "$copy/build-core" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELK_CORE_ONLY=ON -DVELK_TESTS=ON -DVELK_BENCH=OFF "${launcher[@]}" >/dev/null

with_tests="${PLANT_TESTS:-1}"
build() {
  nice -n 15 cmake --build "$copy/build-sim" --target season-sim >"$work/build.log" 2>&1 || return 1
  [ "$with_tests" = 0 ] ||
    nice -n 15 cmake --build "$copy/build-core" --target velk_core_tests >>"$work/build.log" 2>&1
}
# "caught" or "missed" for the simulation and the unit tests; the first violation in $work/sim.txt.
# The seeds of SeasonSeeds run the simulation: they are left out of the unit tests' column.
run_both() {
  local sim_rc=0 test_rc=0
  nice -n 15 timeout 1200 "$copy/build-sim/tools/season_sim/season-sim" --seed 1 --days "$days" \
    --stop-at-first >"$work/sim.txt" 2>&1 || sim_rc=$?
  sim=$([ "$sim_rc" -eq 0 ] && echo missed || echo caught)
  if [ "$with_tests" = 0 ]; then
    tests="not run"
    : >"$work/tests.txt"
    return
  fi
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  (cd "$copy/build-core/tests" && nice -n 15 timeout 1800 ./velk_core_tests \
    --gtest_filter='-SeasonSeeds*' --gtest_brief=1 >"$work/tests.txt" 2>&1) || test_rc=$?
  tests=$([ "$test_rc" -eq 0 ] && echo missed || echo caught)
}

if [ "${PLANT_BASELINE:-1}" != 0 ]; then
  build || { echo "the unplanted copy does not build (see $work/build.log)"; exit 1; }
  run_both
  if [ "$sim" != missed ] || [ "$tests" = caught ]; then
    echo "the unplanted copy fails: simulation $sim, unit tests $tests (see $work/sim.txt, $work/tests.txt)"
    exit 1
  fi
  echo "unplanted: simulation and unit tests pass"
fi

first="${1:-1}"
last="${2:-999}"
n=0
rows=()
sim_count=0 test_count=0 neither=0 ran=0 sim_must=0 sim_must_caught=0
while IFS='|' read -r kind what file subst; do
  [[ "$kind" =~ ^[[:space:]]*(#|$) ]] && continue
  n=$((n + 1))
  [ "$n" -lt "$first" ] || [ "$n" -gt "$last" ] && continue
  kind="$(echo "$kind" | xargs)"
  what="$(echo "$what" | sed 's/^ *//; s/ *$//')"
  file="$(echo "$file" | xargs)"
  subst="${subst# }"
  target="$copy/$file"
  cp -p "$target" "$work/original"
  perl -0pi -e "$subst" "$target"
  if cmp -s "$target" "$work/original"; then
    cp -p "$work/original" "$target"
    rows+=("$(printf '%2d | %-7s | %-76s | %-10s | %s' "$n" "$kind" "$what" "not planted" "the substitution did not apply")")
    continue
  fi
  if ! build; then
    cp "$work/original" "$target"
    rows+=("$(printf '%2d | %-7s | %-76s | %-10s | %s' "$n" "$kind" "$what" "no build" "see the build log")")
    cp "$work/build.log" "$work/build-$n.log"
    continue
  fi
  run_both
  cp "$work/original" "$target"
  ran=$((ran + 1))
  [ "$sim" = caught ] && sim_count=$((sim_count + 1))
  [ "$tests" = caught ] && test_count=$((test_count + 1))
  [ "$sim" = missed ] && [ "$tests" = missed ] && neither=$((neither + 1))
  if [ "$kind" != other ]; then
    sim_must=$((sim_must + 1))
    [ "$sim" = caught ] && sim_must_caught=$((sim_must_caught + 1))
  fi
  found="$(grep -m1 -E '^  [0-9]{4}/' "$work/sim.txt" | sed 's/^ *//' | cut -c1-110 || true)"
  cp "$work/sim.txt" "$work/sim-$n.txt"
  cp "$work/tests.txt" "$work/tests-$n.txt"
  rows+=("$(printf '%2d | %-7s | %-76s | %-10s | %-10s | %s' "$n" "$kind" "$what" "$sim" "$tests" "$found")")
  echo "${rows[-1]}"
done <"$list"

echo
printf '%2s | %-7s | %-76s | %-10s | %-10s | %s\n' "#" kind plant simulation "unit tests" "the simulation's first violation"
for row in "${rows[@]}"; do echo "$row"; done
echo
echo "$ran plants ran: the simulation caught $sim_count, the unit tests $test_count, neither $neither;" \
  "of the $sim_must in files, records and events the simulation caught $sim_must_caught."
echo "Outputs in $work"
[ "$neither" -eq 0 ] && [ "$sim_must_caught" -eq "$sim_must" ]
