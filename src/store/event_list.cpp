// SPDX-License-Identifier: MIT
#include "store/event_list.h"

#include <utility>

namespace velk {

bool InsertEventByDate(TRoomEventDat& events, const TEventBase& event) {
  // Changes counts even a call that returns false.
  ++events.Changes;
  // At most 500 entries: the plain scan is cheap enough.
  for (int p = kEventCount - 1; p >= 1; --p) {
    if (events.Event[p].Date == 0) {
      events.Event[p] = event;
      return true;
    }
    if (events.Event[p].Date > event.Date) {
      for (int k = 1; k <= p; ++k) events.Event[k - 1] = std::move(events.Event[k]);
      events.Event[p] = event;
      return true;
    }
  }
  return false;
}

// Moves dated entries to the front in their order and clears the slots they left. Count becomes
// the number of dated entries.
void PackEvents(TRoomEventDat& events) {
  ++events.Changes;
  int next = 0;
  for (int p = 0; p < kEventCount; ++p) {
    if (events.Event[p].Date == 0) continue;
    if (p != next) {
      events.Event[next] = std::move(events.Event[p]);
      events.Event[p] = TEventBase{};
    }
    ++next;
  }
  events.Count = next;
}

}  // namespace velk
