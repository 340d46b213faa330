// SPDX-License-Identifier: MIT
// Shared by the pages: the key, API calls and small DOM helpers. Texts go in as text, never as HTML.
"use strict";

const velk = {
  key: document.body.dataset.key || "",

  api(path, params) {
    const query = new URLSearchParams(params || {});
    query.set("key", velk.key);
    return fetch(path + "?" + query.toString(), { cache: "no-store" }).then((r) => {
      if (!r.ok) {
        return r.json().then(
          (e) => { throw new Error(e.error || r.status); },
          () => { throw new Error("HTTP " + r.status); });
      }
      return r.json();
    });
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

  // "11/13 09:05" from an ISO time.
  shortTime(iso) {
    if (!iso) return "--";
    const d = new Date(iso);
    const two = (n) => String(n).padStart(2, "0");
    return (d.getMonth() + 1) + "/" + d.getDate() + " " + two(d.getHours()) + ":" + two(d.getMinutes());
  },

  // "2020-11-13T09:05" on this device's clock, as the API reads it.
  localIso(d) {
    const two = (n) => String(n).padStart(2, "0");
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + "T" +
      two(d.getHours()) + ":" + two(d.getMinutes());
  },

  every(ms, fn) {
    fn();
    setInterval(fn, ms);
  },
};
