#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A picture of the daily report as a phone shows the mail: the program prints yesterday's report
# of an application folder (--report, nothing written there) with its chart, and headless
# chromium draws both on a page 390 pixels wide.
# Usage: tools/report_picture.sh APP_DIR OUT.png [yyyy/mm/dd]
set -euo pipefail
cd "$(dirname "$0")/.."
app_dir="$1"
out="$2"
day="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

report_arg=--report
[ -n "$day" ] && report_arg="--report=$day"
build/src/app/uecs-velk --app-dir "$app_dir" "$report_arg" --report-png "$work/chart.png" \
  >"$work/report.txt" 2>/dev/null

python3 - "$work" <<'PY'
import html, pathlib, sys
work = pathlib.Path(sys.argv[1])
text = (work / "report.txt").read_text(encoding="utf-8")
subject, _, rest = text.partition("\n\n")
subject = subject.removeprefix("件名: ")
body = rest.split("\n--- LINE・ntfy ---")[0]
page = f"""<!doctype html><html lang="ja"><meta charset="utf-8">
<style>
body {{ margin: 0; font-family: 'IPAexGothic', sans-serif; background: #f2f2f7; }}
.bar {{ background: #fff; padding: 14px 16px 10px; border-bottom: 1px solid #ddd; }}
.from {{ color: #666; font-size: 13px; }}
.subject {{ font-size: 17px; font-weight: bold; margin-top: 4px; }}
.body {{ background: #fff; margin: 8px 0; padding: 12px 16px; font-size: 14px;
        line-height: 1.45; white-space: pre-wrap; }}
.att {{ background: #fff; padding: 8px 16px 16px; }}
.att img {{ width: 100%; border: 1px solid #ddd; }}
.name {{ color: #666; font-size: 12px; margin-bottom: 4px; }}
</style>
<div class="bar"><div class="from">UECS-VELK &lt;velk@example.jp&gt; 6:00</div>
<div class="subject">{html.escape(subject)}</div></div>
<div class="body">{html.escape(body.strip())}</div>
<div class="att"><div class="name">📎 report.png</div><img src="chart.png"></div>
</html>"""
(work / "report.html").write_text(page, encoding="utf-8")
PY

chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
  --window-size=390,"${VELK_REPORT_PICTURE_HEIGHT:-2300}" --screenshot="$work/shot.png" "file://$work/report.html" >/dev/null 2>&1
cp "$work/shot.png" "$out"
echo "Report picture: $out"
