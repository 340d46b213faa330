#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pages' scripts in headless Chromium against a stand-in PC (page_stub_server.py):
# - refused: after a 401 the page stops asking (a minute of page time brings no new calls) and
#   says in Japanese how to open it again;
# - down: a refresh that fails says so in Japanese and marks the shown values as old;
# - frozen: a PC that takes the calls and never answers (a stopped program) is said to be not
#   answering within the refresh interval, the values are greyed, and its calls do not pile up.
# Usage: page_script_test.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
pages="$here/../../src/web/pages"
fixture="$here/../fixtures/web/rooms.json"
tmp="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# run MODE PATH BUDGET_MS: the page's DOM after BUDGET_MS of page time (empty: once the page has
# loaded, in real time); the calls in $tmp/MODE.log
run() {
  local port
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  python3 "$here/page_stub_server.py" "$port" "$1" "$pages" "$fixture" "$tmp/$1.log" &
  pid=$!
  for _ in $(seq 1 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/static/icon.svg" && break
    sleep 0.1
  done
  : >"$tmp/$1.log"
  local budget=()
  [ -n "$3" ] && budget=(--virtual-time-budget="$3")
  timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$tmp/chrome-$1" \
    "${budget[@]}" --dump-dom "http://127.0.0.1:$port$2?key=k" 2>/dev/null || true
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

status=0
dom="$(run refused /room/1 65000)"
calls="$(wc -l <"$tmp/refused.log")"
if [ "$calls" -gt 3 ]; then
  echo "The page asked $calls times after its key was refused:"; sort "$tmp/refused.log" | uniq -c
  status=1
fi
if ! grep -q 'キーが変わったか、正しくありません' <<<"$dom"; then
  echo "The refused page does not say that the key changed:"; grep -o '<p id="state"[^<]*' <<<"$dom" || true
  status=1
fi

dom="$(run down / 25000)"
if ! grep -q '<p id="state" class="lost">更新できません: パソコンにつながりません。表示は 11/13 09:00 の値です' <<<"$dom"; then
  echo "A failed refresh is not said in Japanese:"; grep -o '<p id="state"[^<]*' <<<"$dom" || true
  status=1
fi
if ! grep -q '<body [^>]*class="stale"' <<<"$dom"; then
  echo "The values of a failed refresh are not marked as old"; status=1
fi
if ! grep -q 'とても長い名前の項目' <<<"$dom"; then
  echo "The overview shows no rooms from the last answer"; status=1
fi
dom="$(run frozen / "")"
if ! grep -q '<p id="state" class="lost">更新できません: パソコンが応答しません。表示は 11/13 09:00 の値です' <<<"$dom"; then
  echo "A PC that does not answer is not said:"; grep -o '<p id="state"[^<]*' <<<"$dom" || true
  status=1
fi
if ! grep -q '<body [^>]*class="stale"' <<<"$dom"; then
  echo "The values of a PC that does not answer are not greyed"; status=1
fi
# 25 s of 10 s refreshes, each given up on after 8 s: never two calls waiting at once.
most="$(sed -n 's/^held //p' "$tmp/frozen.log" | sort -n | tail -1)"
if [ "${most:-0}" -gt 1 ]; then
  echo "$most calls piled up on a PC that does not answer"; status=1
fi
[ "$status" = 0 ] && echo "The pages stop after a refused key and mark old values"
exit "$status"
