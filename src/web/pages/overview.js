// SPDX-License-Identifier: MIT
// The overview: every room in use with its live values, refreshed every 10 s.
"use strict";

function roomCard(room) {
  const card = velk.el("article", "room");
  const head = velk.el("div", "room-head");
  const link = velk.el("a", "room-name", room.name);
  link.href = "/room/" + room.room + "?key=" + encodeURIComponent(velk.key);
  head.append(link);
  head.append(velk.el("span", "note", room.growth));
  card.append(head);
  const state = velk.el("p", room.receiving ? "ok" : "lost",
    (room.receiving ? "受信中" : "データ未受信") + "　最新記録 " + velk.shortTime(room.newest));
  card.append(state);
  if (room.alarms.length) {
    const list = velk.el("ul", "alarms");
    for (const line of room.alarms) list.append(velk.el("li", "", line));
    card.append(list);
  }
  const table = velk.el("table", "live");
  room.items.forEach((item, n) => {
    const live = room.live[n];
    const row = velk.el("tr");
    row.append(velk.el("th", "", item.name));
    row.append(velk.el("td", "value " + velk.markClass(live.mark), live.text));
    row.append(velk.el("td", "unit", item.unit));
    table.append(row);
  });
  card.append(table);
  return card;
}

function refresh() {
  velk.api("/api/v1/rooms").then((data) => {
    velk.fresh(data.now);
    const rooms = document.getElementById("rooms");
    rooms.replaceChildren(...data.rooms.map(roomCard));
    document.getElementById("clock").textContent = velk.shortTime(data.now);
    const state = document.getElementById("state");
    state.className = "note";
    state.textContent = data.rooms.length
      ? (data.listening ? "" : "受信を開始していません")
      : "使用中の栽培室はありません";
  }).catch(velk.failed);
}

velk.every(10000, refresh);
