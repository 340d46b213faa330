// SPDX-License-Identifier: MIT
// The one operation that adds a memo or a cultivation event to a room slot's event list.
#pragma once

#include "base/app_env.h"
#include "store/stores.h"

namespace velk {

// Moves positions 0 to 498 one place up (the entry at 499 is lost), puts `event` at position 0
// with its text made one line (every control character, CR and LF included, becomes a space),
// recounts Count and appends the event to the monthly file of its month (rooms 1 to 5 of a
// monitoring instance only: slot 0 and a history-only instance keep their events in memory); a
// line the file cannot take waits in stores.Pending.
// True whatever the file write reports; false, with nothing changed, for a slot outside 0 to 5.
bool AddEvent(TStores& stores, const TAppEnv& env, int slot, const TEventBase& event);

}  // namespace velk
