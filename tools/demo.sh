#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts a demonstration that needs no greenhouse: an
# application folder of its own (never a real one) with rooms 1 and 2 in use and a year of demo
# history, and two simulated UECS nodes sending to 127.0.0.1:16520 while the application runs.
# Without a display it runs under Xvfb and saves a screenshot after the start-up load.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
bash tools/build.sh

demo_dir="${VELK_DEMO_DIR:-$HOME/.local/share/uecs-velk-demo}"
mkdir -p "$demo_dir"
echo "Demo application folder: $demo_dir"

# A year of history and the settings of rooms 1 and 2, written once.
if [ ! -f "$demo_dir/.demo-history" ]; then
  echo "Writing a year of demo history for rooms 1 and 2 ..."
  build/tools/history_generator/velk-history-gen --app-dir "$demo_dir" --rooms 1,2 --settings --csv
  touch "$demo_dir/.demo-history"
fi

# VELK_WEB=1 switches the read-only web page on (section [web] of RUDERADO.ini, one setting);
# the application makes its key and prints the page's addresses when it starts.
if [ "${VELK_WEB:-0}" = 1 ]; then
  ini="$demo_dir/Sys/RUDERADO.ini"
  mkdir -p "$demo_dir/Sys"
  if [ -f "$ini" ] && grep -qi '^\[web\]' "$ini"; then
    awk '/^\[/ { web = tolower($0) ~ /^\[web\]/ } web && /^Use=/ { sub(/^Use=[^\r]*/, "Use=1") } { print }' \
      "$ini" >"$ini.new" && cat "$ini.new" >"$ini" && rm "$ini.new"
  else
    printf '[web]\r\nUse=1\r\n' >>"$ini"
  fi
fi

# VELK_MQTT=mqtt://host:1883 publishes the demonstration's values to that broker (section [mqtt]
# of RUDERADO.ini: Use=1 and the URL; Home Assistant discovery is on by default).
if [ -n "${VELK_MQTT:-}" ]; then
  ini="$demo_dir/Sys/RUDERADO.ini"
  mkdir -p "$demo_dir/Sys"
  touch "$ini"
  for kv in "Use=1" "Url=$VELK_MQTT"; do
    key="${kv%%=*}"
    awk -v key="$key" -v kv="$kv" '
      BEGIN { done = 0 }
      /^\[/ { if (mqtt && !done) { printf "%s\r\n", kv; done = 1 } mqtt = tolower($0) ~ /^\[mqtt\]/ }
      mqtt && !done && index($0, key "=") == 1 { printf "%s\r\n", kv; done = 1; next }
      { print }
      END { if (!done) { if (!mqtt) printf "[mqtt]\r\n"; printf "%s\r\n", kv } }' \
      "$ini" >"$ini.new" && cat "$ini.new" >"$ini" && rm "$ini.new"
  done
  echo "MQTT: publishing to $VELK_MQTT (topics uecs-velk/<node>/#)"
fi

# The alarm of the demonstration: room 1's air temperature below 5 ℃ for one minute.
if [ ! -f "$demo_dir/.demo-alarm" ]; then
  build/tools/history_generator/velk-history-gen --app-dir "$demo_dir" --alarm-demo
  touch "$demo_dir/.demo-alarm"
fi

# Another instance that monitors holds the single-instance lock: this one then opens in
# history-only mode. The simulated nodes would feed that instance, so they stay off, and the
# demonstration browses room 1's record file instead.
other_instance=0
if bash tools/other_instance.sh; then
  other_instance=1
  echo "  This demonstration opens in history-only mode: no simulated nodes, nothing received or"
  echo "  recorded; it shows room 1's record file. Close the other instance for the full demonstration."
fi

# Two simulated nodes, one per room, stopped when the application exits. Room 1's heater fails
# in the night: its temperature falls to 3 ℃, and the alarm shows within three minutes.
sim_pids=()
stop_simulators() {
  for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_simulators EXIT
rooms=(1 2)
[ "$other_instance" = 1 ] && rooms=()
for room in "${rooms[@]}"; do
  scenario=none
  [ "$room" = 1 ] && scenario=heater-failure
  build/tools/ccm_simulator/uecs-node-sim --host 127.0.0.1 --port 16520 --room "$room" \
    --rate 10 --seconds 604800 --scenario "$scenario" --quiet >/dev/null &
  sim_pids+=("$!")
done

app=(build/src/app/uecs-velk --app-dir "$demo_dir")
if [ "$other_instance" = 1 ] && [ -f "$demo_dir/Room1.csv" ]; then
  app+=(--import "$demo_dir/Room1.csv")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot="$demo_dir/screenshot.png"
  echo "No display: running under Xvfb; a screenshot goes to $shot after the start-up load."
  echo "Stop with Ctrl+C."
  xvfb-run -a -s "-screen 0 1280x900x24" "${app[@]}" --screenshot "$shot"
else
  "${app[@]}"
fi
