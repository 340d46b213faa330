// SPDX-License-Identifier: MIT
// The page of one room: the status table of "現在状況", the memo list, and charts of up to
// four items over the last 24 hours or 7 days.
"use strict";

const room = Number(location.pathname.split("/").pop());
const chosen = [0, 1, 2, 3];  // item indices shown in the chart, at most four
let items = [];
let charts = [];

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
  }).catch((e) => {
    document.getElementById("state").textContent = "読み込めません: " + e.message;
  });
}

function refreshMemos() {
  velk.api("/api/v1/events", { room }).then((data) => {
    drawList("memos", data.events.map((e) => e.line));
  }).catch(() => {});
}

function spanDays() {
  return Number(document.querySelector("input[name=span]:checked").value);
}

function range() {
  const to = new Date();
  const from = new Date(to.getTime() - spanDays() * 86400000);
  to.setMinutes(to.getMinutes() + 1);
  return { room, from: velk.localIso(from), to: velk.localIso(to) };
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
  velk.api("/api/v1/records", params).then((data) => {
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
      box.append(velk.el("h3", "", item.name + (item.unit ? " (" + item.unit + ")" : "")));
      box.append(panel);
      const rows = data.records.map((r) => [new Date(r.time), r.avg[n], r.max[n], r.min[n]]);
      charts.push(new Dygraph(panel, rows.length ? rows : [[new Date(), null, null, null]], {
        labels: ["時刻", "平均", "最高", "最低"],
        colors: ["#1b6ac9", "#d9534f", "#5bc0de"],
        strokeWidth: 1.5,
        connectSeparatedPoints: false,
        legend: "follow",
        labelsKMB: false,
        digitsAfterDecimal: item.dec,
        axes: { y: { axisLabelWidth: 44 } },
      }));
    }
  }).catch((e) => {
    document.getElementById("charts").replaceChildren(velk.el("p", "note", "読み込めません: " + e.message));
  });
}

for (const radio of document.querySelectorAll("input[name=span]")) {
  radio.addEventListener("change", refreshChart);
}
velk.every(10000, refreshNow);
velk.every(60000, refreshMemos);
setInterval(() => { if (items.length) refreshChart(); }, 300000);
