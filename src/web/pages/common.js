// SPDX-License-Identifier: MIT
// Shared by the pages: the key, API calls, times on the PC's clock and small DOM helpers. Texts go
// in as text, never as HTML.
"use strict";

// Thrown once the key is refused: the page has stopped and said why.
class VelkStopped extends Error {}
// Thrown for a call whose same request is still on its way: a PC that does not answer never
// gathers a pile of waiting requests.
class VelkBusy extends Error {}

// A PC answers the page's calls within a second; one that has not answered in this long is taken
// for frozen (long chart answers get longer).
const velkTimeoutMs = 8000;

const velk = {
  key: document.body.dataset.key || "",
  timers: [],
  stopped: false,
  lastGood: "",  // the PC's time of the last answer, for "the values are those of …"

  pending: new Set(),  // the requests on their way

  api(path, params, timeoutMs) {
    if (velk.stopped) return Promise.reject(new VelkStopped());
    const query = new URLSearchParams(params || {});
    query.set("key", velk.key);
    const url = path + "?" + query.toString();
    if (velk.pending.has(url)) return Promise.reject(new VelkBusy());
    velk.pending.add(url);
    const abort = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      abort.abort();
    }, timeoutMs || velkTimeoutMs);
    const done = () => {
      clearTimeout(timer);
      velk.pending.delete(url);
    };
    return fetch(url, { cache: "no-store", signal: abort.signal }).then((r) => {
      if (r.status === 401) {
        // A key made anew: asking on would only count as wrong keys.
        velk.stop("キーが変わったか、正しくありません。自動更新を止めました。パソコンの「Webで見る」に" +
          "表示される新しいアドレスかQRコードから、このページを開き直してください。");
        throw new VelkStopped();
      }
      if (r.status === 429) throw new Error("キーの誤りが多すぎます。1分ほど待ってください");
      if (!r.ok) {
        return r.json().then(
          (e) => { throw new Error(e.error || "エラー " + r.status); },
          () => { throw new Error("エラー " + r.status); });
      }
      return r.json().catch(() => {
        throw new Error(timedOut ? "パソコンが応答しません" : "応答を読めません");
      });
    }, () => {
      throw new Error(timedOut ? "パソコンが応答しません" : "パソコンにつながりません");
    }).finally(done);
  },

  // Says that a refresh failed and marks what is shown as old.
  failed(error) {
    if (error instanceof VelkStopped || error instanceof VelkBusy) return;
    const state = document.getElementById("state");
    state.textContent = "更新できません: " + error.message +
      (velk.lastGood ? "。表示は " + velk.shortTime(velk.lastGood) + " の値です" : "");
    state.className = "lost";
    document.body.classList.add("stale");
  },

  // An answer came: what is shown is current again.
  fresh(now) {
    if (now) velk.lastGood = now;
    document.body.classList.remove("stale");
  },

  stop(message) {
    velk.stopped = true;
    velk.timers.forEach((t) => clearInterval(t));
    velk.timers = [];
    const state = document.getElementById("state");
    state.textContent = message;
    state.className = "lost";
    document.body.classList.add("stale");
  },

  el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  },

  markClass(mark) {
    return mark > 0 ? "above" : mark < 0 ? "below" : "";
  },

  // The PC's clock time of an ISO time as milliseconds read as UTC: charts and texts show the
  // PC's time whatever the phone's time zone.
  wallMs(iso) {
    return Date.parse(iso.slice(0, 19) + "Z");
  },

  // "11/13 09:05" on the PC's clock.
  shortTime(iso) {
    if (!iso) return "--";
    const d = new Date(velk.wallMs(iso));
    const two = (n) => String(n).padStart(2, "0");
    return (d.getUTCMonth() + 1) + "/" + d.getUTCDate() + " " + two(d.getUTCHours()) + ":" +
      two(d.getUTCMinutes());
  },

  // "2020-11-13T09:05+09:00": an instant written on the PC's clock with its offset, as the API
  // reads it. `iso` gives the offset.
  serverIso(ms, iso) {
    const offset = iso.length > 19 ? iso.slice(19) : "Z";
    const sign = offset[0] === "-" ? -1 : 1;
    const minutes = offset === "Z" ? 0 : sign * (Number(offset.slice(1, 3)) * 60 + Number(offset.slice(4, 6)));
    return new Date(ms + minutes * 60000).toISOString().slice(0, 16) + offset;
  },

  every(ms, fn) {
    fn();
    velk.repeat(ms, fn);
  },

  repeat(ms, fn) {
    velk.timers.push(setInterval(fn, ms));
  },
};
