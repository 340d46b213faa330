// SPDX-License-Identifier: MIT
#include "views/add_event.h"

#include <string>
#include <utility>

#include "store/pending_writes.h"

namespace velk {

namespace {

// A memo is one line: CR, LF and every other control character (C0, DEL, the C1 range and the
// Unicode line and paragraph separators) become a space, so that a pasted text can never split
// the line it is written into. Other bytes, invalid UTF-8 included, pass unchanged.
std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = [&](size_t k) {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      out += ' ';
      i += 1;
    } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
      out += ' ';
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

bool AddEvent(TStores& stores, const TAppEnv& env, int slot, const TEventBase& given) {
  if (slot < 0 || slot >= kRoomSlots) return false;
  TEventBase event = given;
  event.Text = OneLine(given.Text);
  TRoomEventDat& list = stores.RoomEvent[slot];
  list.Count = 0;
  for (int p = kEventCount - 1; p >= 1; --p) {
    list.Event[p] = std::move(list.Event[p - 1]);
    if (list.Event[p].Date != 0) ++list.Count;
  }
  list.Event[0] = event;
  ++list.Count;
  // A failed write is logged there; the entry stays in memory either way. The file slot's memos
  // (imported or added while browsing it) and everything a history-only instance adds live in
  // memory for the session only: nothing reads such files back, and nothing is exported.
  if (env.HistoryOnly || slot == 0) return true;
  WriteMonthEvent(env, stores.Pending, slot, event);
  if (stores.EventAdded) stores.EventAdded(slot, event);
  return true;
}

}  // namespace velk
