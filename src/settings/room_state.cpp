// SPDX-License-Identifier: MIT
#include "settings/room_state.h"

#include <stdexcept>

#include "settings/settings_files.h"
#include "store/pending_writes.h"
#include "store/record_csv.h"
#include "store/record_ring.h"
#include "views/add_event.h"

namespace velk {
namespace {

// Rooms are numbered from 1 and kRoomSlots is excluded, so slot 0 of the room arrays is never
// taken as a room; room 0 or room kRoomSlots throws out_of_range naming the number.
void CheckRoom(int room) {
  if (room < 1 || room >= kRoomSlots) throw std::out_of_range("room " + std::to_string(room));
}

// The end of every change that goes through: controls taken, room saved, event recorded.
void FinishChange(TStores& stores, const TAppEnv& env, int room, const TRoomEdits& edits,
                  const std::string& event) {
  // The edits go into the room's settings before they are written, so the saved settings hold
  // them; the event is recorded only after the settings are saved.
  TakeRoomEst(stores, room, edits);
  WriteRoomEst(env, room, stores.RoomEst[room]);
  AddStateEvent(stores, env, room, event);
}

// The new state of a room. The closings skip a room out of use; when it comes back, the periods
// it missed get empty records so that the ring's positions stay its records' ages.
void SetUse(TStores& stores, const TAppEnv& env, int room, int32_t use) {
  TRoomEst& est = stores.RoomEst[room];
  // Alignment is done only when a room leaves kUseNone, and it must come before Use is assigned,
  // because the test reads the old Use.
  if (est.Use == kUseNone && use != kUseNone) AlignRingToPeriod(stores.Dat(room), env.Now());
  est.Use = use;
}

}  // namespace

// A list number is also its combo box index, since entry 0 is the "all" entry and entry n shows n.
// A stored number outside 0..kMaxListNumber gives -1, which leaves a QComboBox with no selection.
int ListPosition(int16_t number) {
  return number >= 0 && number <= kMaxListNumber ? number : -1;
}

// This is the inverse of ListPosition: position 3 gives 3, but -1 (nothing selected) or a position
// past kMaxListNumber keeps `previous`, so with previous 7 the stored number stays 7.
int16_t ListNumber(int position, int16_t previous) {
  return position >= 0 && position <= kMaxListNumber ? static_cast<int16_t>(position) : previous;
}

TRoomEdits RoomEditsOf(const TRoomEst& room) {
  return TRoomEdits{room.Name, ListPosition(room.Room), ListPosition(room.Region),
                    ListPosition(room.Order)};
}

void TakeRoomEst(TStores& stores, int room, const TRoomEdits& edits) {
  CheckRoom(room);
  TRoomEst& est = stores.RoomEst[room];
  est.Name = edits.Name;
  // One line in the settings file and in the record file's header.
  for (char& c : est.Name) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  est.Room = ListNumber(edits.RoomPos, est.Room);
  est.Region = ListNumber(edits.RegionPos, est.Region);
  est.Order = ListNumber(edits.OrderPos, est.Order);
  stores.RoomEstChanged = 1;
}

void AddStateEvent(TStores& stores, const TAppEnv& env, int room, const std::string& text) {
  CheckRoom(room);
  TEventBase event;
  event.Date = env.Now();
  event.Text = text;
  AddEvent(stores, env, room, event);
}

void BeginCultivation(TStores& stores, const TAppEnv& env, int room, const TRoomEdits& edits) {
  CheckRoom(room);
  TRoomEst& est = stores.RoomEst[room];
  // SetUse runs first so that it sees the room's old state; BeginDate is set before the write, so
  // the saved settings and the record file started next both carry today's date and the new edits.
  SetUse(stores, env, room, kUseCultivating);
  est.BeginDate = env.Today();
  TakeRoomEst(stores, room, edits);
  WriteRoomEst(env, room, est);
  StartRecordCsv(env, stores.Pending, room, est);
  AddStateEvent(stores, env, room, "栽培開始");
}

void EndCultivation(TStores& stores, const TAppEnv& env, int room, const TRoomEdits& edits,
                    const std::string& copyPath) {
  CheckRoom(room);
  // The record file is copied while the room is still marked as cultivating, before any state or
  // settings change.
  CopyRecordCsv(env, room, copyPath);
  SetUse(stores, env, room, kUsePaused);
  FinishChange(stores, env, room, edits, "栽培終了");
}

void StartManagement(TStores& stores, const TAppEnv& env, int room, const TRoomEdits& edits) {
  CheckRoom(room);
  SetUse(stores, env, room, kUsePaused);
  FinishChange(stores, env, room, edits, "管理開始");
}

void EndManagement(TStores& stores, const TAppEnv& env, int room, const TRoomEdits& edits) {
  CheckRoom(room);
  SetUse(stores, env, room, kUseNone);
  FinishChange(stores, env, room, edits, "管理終了");
}

// Returns the steps the form runs in order for a button press in state `use`; an empty list means
// the press changes nothing. For example, NotUse while cultivating ends the cultivation and then
// retires the room, with a question before each. Begin asks its question whatever the current
// state is.
std::vector<TStateStep> StateSteps(int32_t use, TStateButton button) {
  using S = TStateStep;
  switch (button) {
    case TStateButton::Begin:
      return {S::ConfirmBegin, S::BeginCultivation};
    case TStateButton::Sleep:
      if (use == kUseCultivating) return {S::ConfirmEnd, S::ChooseCopyPath, S::EndCultivation};
      if (use == kUsePaused) return {};
      return {S::StartManagement};
    case TStateButton::NotUse:
      if (use == kUseCultivating)
        return {S::ConfirmEnd, S::ChooseCopyPath, S::EndCultivation, S::ConfirmRetire,
                S::EndManagement};
      if (use == kUsePaused) return {S::ConfirmRetire, S::EndManagement};
      return {};
  }
  return {};
}

// Only the three Confirm steps have a question, and every other step throws. The text is "部屋No."
// followed by the room number, a newline, and then the question.
std::string StateQuestion(int room, TStateStep step) {
  const char* question = nullptr;
  switch (step) {
    case TStateStep::ConfirmBegin:
      question = "今日から栽培開始でよろしいですか？";
      break;
    case TStateStep::ConfirmEnd:
      question = "今日で栽培終了でよろしいですか？";
      break;
    case TStateStep::ConfirmRetire:
      question = "この棟を管理対象から外してよろしいですか？";
      break;
    default:
      throw std::invalid_argument("not a question step");
  }
  return "部屋No." + std::to_string(room) + "\n" + question;
}

}  // namespace velk
