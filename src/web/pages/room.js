// SPDX-License-Identifier: MIT
// The page of one room: the status table of "現在状況", the memo list, and charts of up to
// four items over the last 24 hours or 7 days.
"use strict";

const room = Number(location.pathname.split("/").pop());
const chosen = [0, 1, 2, 3];  // item indices shown in the chart, at most four
let items = [];
let charts = [];
let serverNow = "";  // the PC's time of the last answer, with its offset

function drawGrid(data) {
  const table = document.getElementById("grid");
  const rows = data.grid.text.map((texts, r) => {
    const row = velk.el("tr");
    texts.forEach((text, c) => {
      const cell = velk.el(r < 2 || c === 0 ? "th" : "td", "", text);
      const mark = velk.markClass(data.grid.mark[r][c]);
      if (mark) cell.classList.add(mark);
      if (c === 1 && r >= 2) cell.classList.add("now");
      row.append(cell);
    });
    return row;
  });
  table.replaceChildren(...rows);
}

function drawList(id, lines) {
  document.getElementById(id).replaceChildren(...lines.map((l) => velk.el("li", "", l)));
}

function refreshNow() {
  velk.api("/api/v1/now", { room }).then((data) => {
    velk.fresh(data.now);
    serverNow = data.now;
    document.title = data.name + " - UECS-VELK";
    document.getElementById("name").textContent = data.name;
    document.getElementById("growth").textContent = data.growth;
    const state = document.getElementById("state");
    state.textContent = (data.receiving ? "受信中" : "データ未受信") + "　最新記録 " +
      velk.shortTime(data.newest);
    state.className = data.receiving ? "ok" : "lost";
    drawGrid(data);
    drawList("notices", data.notices);
    drawList("alarms", data.alarms);
    if (!items.length) {
      items = data.items;
      drawItemChoice();
      refreshChart();
    }
  }).catch(velk.failed);
}

function refreshMemos() {
  velk.api("/api/v1/events", { room }).then((data) => {
    drawList("memos", data.events.map((e) => e.line));
  }).catch(velk.failed);
}

function spanDays() {
  return Number(document.querySelector("input[name=span]:checked").value);
}

// The last 24 hours or 7 days up to the PC's "now" (not the phone's clock or time zone).
function range() {
  const to = Date.parse(serverNow) + 60000;
  const from = to - spanDays() * 86400000;
  return { room, from: velk.serverIso(from, serverNow), to: velk.serverIso(to, serverNow) };
}

// Axis labels and the legend's time in Japanese form, on the PC's clock.
const two = (n) => String(n).padStart(2, "0");
function axisTime(d) {
  const time = two(d.getUTCHours()) + ":" + two(d.getUTCMinutes());
  return time === "00:00" ? (d.getUTCMonth() + 1) + "/" + d.getUTCDate() : time;
}
function legendTime(ms) {
  const d = new Date(ms);
  return (d.getUTCMonth() + 1) + "月" + d.getUTCDate() + "日 " + two(d.getUTCHours()) + ":" +
    two(d.getUTCMinutes());
}

function drawItemChoice() {
  const box = document.getElementById("items");
  box.replaceChildren();
  items.forEach((item, n) => {
    const label = velk.el("label");
    const check = document.createElement("input");
    check.type = "checkbox";
    check.checked = chosen.includes(n);
    check.addEventListener("change", () => {
      const at = chosen.indexOf(n);
      if (check.checked && at < 0) {
        if (chosen.length >= 4) {
          check.checked = false;
          return;
        }
        chosen.push(n);
        chosen.sort((a, b) => a - b);
      } else if (!check.checked && at >= 0) {
        chosen.splice(at, 1);
      }
      refreshChart();
    });
    label.append(check, " " + item.name);
    box.append(label);
  });
}

function refreshChart() {
  const params = range();
  const csv = new URLSearchParams(params);
  csv.set("key", velk.key);
  document.getElementById("csv").href = "/api/v1/records.csv?" + csv.toString();
  velk.api("/api/v1/records", params, 60000).then((data) => {
    const box = document.getElementById("charts");
    charts.forEach((c) => c.destroy());
    charts = [];
    box.replaceChildren();
    if (typeof Dygraph === "undefined") {
      box.append(velk.el("p", "note", "グラフを表示できません"));
      return;
    }
    for (const n of chosen) {
      const item = data.items[n];
      const panel = velk.el("div", "chart");
      const legend = velk.el("div", "legend");
      box.append(velk.el("h3", "", item.name + (item.unit ? " (" + item.unit + ")" : "")));
      box.append(panel, legend);
      const rows = data.records.map((r) =>
        [new Date(velk.wallMs(r.time)), r.avg[n], r.max[n], r.min[n]]);
      const empty = [[new Date(velk.wallMs(serverNow)), null, null, null]];
      charts.push(new Dygraph(panel, rows.length ? rows : empty, {
        labels: ["時刻", "平均", "最高", "最低"],
        colors: ["#1b6ac9", "#d9534f", "#5bc0de"],
        strokeWidth: 1.5,
        connectSeparatedPoints: false,
        // Below the chart, inside the screen, also on a touch.
        legend: "always",
        labelsDiv: legend,
        labelsUTC: true,
        labelsKMB: false,
        digitsAfterDecimal: item.dec,
        axes: {
          x: { axisLabelFormatter: axisTime, valueFormatter: legendTime },
          y: { axisLabelWidth: 44 },
        },
      }));
    }
  }).catch(velk.failed);
}

for (const radio of document.querySelectorAll("input[name=span]")) {
  radio.addEventListener("change", refreshChart);
}
velk.every(10000, refreshNow);
velk.every(60000, refreshMemos);
velk.repeat(300000, () => { if (items.length) refreshChart(); });
