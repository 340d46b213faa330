#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real browser against a running instance: headless Chromium opens the page of room 1 with the
# key and the rendered page must show the room's name and a live value of the status table.
# Everything runs in a temporary folder on 127.0.0.1 and is stopped at the end.
# The page must also show the PC's time to a browser in another time zone, and the browser's
# console must stay free of errors (a script error, a style refused by the security policy).
# Usage: browser_test.sh BUILD_DIR [ROOM_SCREENSHOT.png [OVERVIEW_SCREENSHOT.png]]
set -euo pipefail
build="$1"
shot="${2:-}"
tmp="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket,sys; s=socket.socket(socket.AF_INET, getattr(socket, sys.argv[1])); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}
web_port="$(free_port SOCK_STREAM)"
udp_port="$(free_port SOCK_DGRAM)"

app="$tmp/app"
mkdir -p "$app" "$tmp/run" "$tmp/chrome"
chmod 700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run"  # a lock of its own: never history-only beside another run
TZ=Asia/Tokyo "$build/tools/history_generator/velk-history-gen" --app-dir "$app" --rooms 1 --days 30 --settings \
  >/dev/null
# The one setting that switches the page on (the key is made at the first start).
printf '[web]\r\nUse=1\r\nPort=%s\r\nBind=127.0.0.1\r\n' "$web_port" >>"$app/Sys/RUDERADO.ini"

"$build/tools/ccm_simulator/uecs-node-sim" --host 127.0.0.1 --port "$udp_port" --room 1 --rate 10 \
  --seconds 300 --quiet >/dev/null &
pids+=("$!")
TZ=Asia/Tokyo QT_QPA_PLATFORM=offscreen "$build/src/app/uecs-velk" --app-dir "$app" --udp-port "$udp_port" \
  >"$tmp/out.txt" 2>&1 &
pids+=("$!")

url=""
for _ in $(seq 1 600); do
  url="$(sed -n 's/^Web page: \(http:\/\/127\.0\.0\.1:[0-9]*\/?key=[0-9a-f]*\)$/\1/p' "$tmp/out.txt" | head -n 1)"
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "The instance printed no address:"; cat "$tmp/out.txt"; exit 1
fi
room_url="${url/\/\?key=//room/1?key=}"
key="${url##*key=}"

# Wait until the instance has loaded its records and hears the simulated node.
for _ in $(seq 1 120); do
  if curl -sf "http://127.0.0.1:$web_port/api/v1/rooms?key=$key" | grep -q '"receiving":true'; then
    break
  fi
  sleep 0.5
done

dom="$tmp/dom.html"
# The browser in UTC against the instance in JST: the page must still show the PC's time. Console
# messages (the page's errors, refusals by the security policy) go to the log.
TZ=UTC chromium --headless --no-sandbox --disable-gpu --user-data-dir="$tmp/chrome" \
  --enable-logging=stderr --v=0 \
  --virtual-time-budget=8000 --dump-dom "$room_url" >"$dom" 2>"$tmp/chrome.log" || true
name="$(curl -sf "http://127.0.0.1:$web_port/api/v1/now?room=1&key=$key" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["name"])')"
status=0
if ! grep -q "<h1 id=\"name\">$name</h1>" "$dom"; then
  echo "The room's name \"$name\" is not on the page"; status=1
fi
if ! grep -Eq '<td class="([a-z]+ )?now">-?[0-9]+(\.[0-9]+)?' "$dom"; then
  echo "No live value in the status table"; status=1
fi
if ! grep -q '<canvas' "$dom"; then
  echo "No chart drawn"; status=1
fi
# Messages of the browser's own pages (chrome://) are not the page's.
if grep -E 'CONSOLE|Content.Security.Policy|Refused to' "$tmp/chrome.log" |
  grep -v 'source: chrome://' >"$tmp/console.txt" && [ -s "$tmp/console.txt" ]; then
  echo "The browser's console has messages:"; cat "$tmp/console.txt"; status=1
fi
# Dates on the charts' axes in Japanese form ("12/13", "06:00"), no English month names.
labels="$(grep -o 'dygraph-axis-label-x">[^<]*' "$dom" | sed 's/.*">//' | sort -u | tr '\n' ' ')"
if [ -z "$labels" ] || grep -Eq '[A-Za-z]' <<<"$labels"; then
  echo "The charts' time axis is not in Japanese form: $labels"; status=1
fi
# The chart ends at the PC's now (+09:00), not at the browser's clock in UTC.
now="$(curl -sf "http://127.0.0.1:$web_port/api/v1/now?room=1&key=$key" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["now"])')"
csv_to="$(sed -n 's/.*id="csv"[^>]*href="[^"]*[?&;]to=\([^&"]*\).*/\1/p' "$dom" | head -n 1)"
if ! python3 - "$now" "$csv_to" <<'PY'
import datetime, sys, urllib.parse
now = datetime.datetime.fromisoformat(sys.argv[1])
to = datetime.datetime.fromisoformat(urllib.parse.unquote(sys.argv[2]))
# The page asked up to a minute past the instance's now, written with its offset.
ok = to.utcoffset() == datetime.timedelta(hours=9) and 0 <= (to - now).total_seconds() <= 120
sys.exit(0 if ok else 1)
PY
then
  echo "The chart's range ends at \"$csv_to\", not at the PC's now $now"; status=1
fi
if [ "$status" != 0 ]; then
  head -c 4000 "$dom"; echo; tail -20 "$tmp/chrome.log"; exit 1
fi
if [ -n "$shot" ]; then
  chromium --headless --no-sandbox --disable-gpu --user-data-dir="$tmp/chrome" --hide-scrollbars \
    --virtual-time-budget=8000 --window-size=390,844 --force-device-scale-factor=1 \
    --screenshot="$shot" "$room_url" >/dev/null 2>&1
  if [ -n "${2:-}" ] && [ -n "${3:-}" ]; then
    chromium --headless --no-sandbox --disable-gpu --user-data-dir="$tmp/chrome" --hide-scrollbars \
      --virtual-time-budget=8000 --window-size=390,844 --force-device-scale-factor=1 \
      --screenshot="$3" "$url" >/dev/null 2>&1
    echo "Screenshot: $3"
  fi
  echo "Screenshot: $shot"
fi
echo "Room page of \"$name\" shows live values"
