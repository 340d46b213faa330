// SPDX-License-Identifier: MIT
// The global stores of one process: allocated once, never resized. The application owns one
// instance; core operations take the parts they work on as parameters.
#pragma once

#include <cstdint>
#include <functional>

#include "store/pending_writes.h"
#include "store/room_data.h"
#include "store/site_est.h"

namespace velk {

struct TStores {
  TStores();
  TStores(const TStores&) = delete;
  TStores& operator=(const TStores&) = delete;

  TRoomDat& Dat(int slot) { return *RoomDat[slot]; }

  TRoomDatPtr RoomDat[kRoomSlots];
  TRoomInfo RoomInfo[kRoomSlots] = {};
  TRoomEst RoomEst[kRoomSlots];
  TRoomEventDat RoomEvent[kRoomSlots];
  TSiteEst SiteEst;
  // Raised when the settings view takes room values; cleared by the acquisition cycle.
  uint8_t RoomEstChanged = 0;
  // Called by AddEvent after each added entry; set by the composition root (the export).
  std::function<void(int slot, const TEventBase& event)> EventAdded;
  // The lines of records and events the files could not take yet.
  TPendingWrites Pending;
};

}  // namespace velk
