// SPDX-License-Identifier: MIT
#include "report/report_load.h"

#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/record_stats.h"

namespace velk {

bool LoadReportStores(const TAppEnv& env, TStores& stores) {
  ReadAllEst(env, stores);
  bool any = false;
  for (int slot = 1; slot < kRoomSlots; ++slot) {
    if (stores.RoomEst[slot].Use == kUseNone) continue;
    TRoomDat& store = stores.Dat(slot);
    // Each room in use is cleared before loading, so calling this again does not stack records on
    // the old ones.
    ClearRoomRecords(store);
    TMonthEventLines events;
    // The call comes before `|| any`, so every room's records load even after one has already
    // succeeded.
    any = LoadRoomRecords(env, slot, store, &events) || any;
    ScanDataPeriod(store, stores.RoomInfo[slot]);
    ClearRoomEvents(stores.RoomEvent[slot]);
    // The event lines gathered while loading records are handed to the event load.
    LoadRoomEvents(env, slot, stores.RoomEvent[slot], &events);
  }
  return any;
}

}  // namespace velk
