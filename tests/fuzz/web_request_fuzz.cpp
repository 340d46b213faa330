// SPDX-License-Identifier: MIT
// Any bytes as what a client on the LAN sends to the web page's server: the request head, its
// query values and dates, the gate, and the API's answer over a small store. The head is never
// read past its limit, a complete head lies within the input, and every answer is well formed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "settings/settings_files.h"
#include "store/stores.h"
#include "web/web_api.h"
#include "web/web_gate.h"
#include "web/web_request.h"

namespace {

using namespace velk;

struct Harness {
  Harness() {
    for (int slot = 0; slot < kRoomSlots; ++slot) SetDefaultRoomEst(slot, stores->RoomEst[slot]);
    stores->RoomEst[1].Use = kUseCultivating;
    const TDateTime newest = EncodeDateTime(2020, 11, 13, 9, 0);
    for (int k = 1; k < 600; ++k) {
      TRecDat& r = stores->Dat(1).Rec[k];
      r.Time = newest - (k - 1) * 5 * kMinute;
      r.Item[kAirTemperature] = {1, 20.5f, 21, 20};
    }
    stores->RoomInfo[1].LastDate = newest;
    stores->RoomEvent[1].Event[0] = {newest, "メモ", {}};
    context.Stores = stores.get();
    context.Status = &status;
    context.Now = newest;
    gate.SetKey("0123456789abcdef0123456789abcdef");
  }
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
  TSystemSts status;
  TWebContext context;
  TNowStatusCache cache;
  TWebGate gate;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  if (size > 3 * kMaxRequestHead) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  TWebRequest request;
  const THeadResult head = ParseRequestHead(bytes, request);
  if (head.State == THeadState::Complete) {
    if (head.Length > size || head.Length > kMaxRequestHead) __builtin_trap();
    if (request.Path.empty() || request.Path[0] != '/') __builtin_trap();
  } else if (head.State == THeadState::Error) {
    if (head.Status != 400 && head.Status != 414 && head.Status != 431) __builtin_trap();
  } else if (size > kMaxRequestHead) {
    __builtin_trap();  // more than the limit is never waited for
  }

  // The input as a query and as a date.
  for (const char* name : {"room", "from", "to", "key"}) (void)QueryValue(bytes, name);
  TDateTime t = 0;
  bool dateOnly = false;
  if (ParseIsoDateTime(bytes, t, dateOnly) && !std::isfinite(t)) __builtin_trap();
  TDateTime from = 0, to = 0;
  std::string message;
  if (ParseRecordRange(bytes, from, to, message) &&
      !(to > from && to - from <= kMaxRecordDays + kSecond)) {
    __builtin_trap();
  }
  (void)KeyMatches(bytes, "0123456789abcdef0123456789abcdef");

  // A head that came through is answered like the server would, with the key in place.
  if (head.State == THeadState::Complete) {
    (void)h.gate.Admit(request, "10.0.0.1", h.context.Now);
    TWebResponse r = HandleApiRequest(request, h.context, h.cache);
    CompleteBody(r);  // a long answer is written in slices; here all at once
    if (r.Status != 200 && r.Status != 400 && r.Status != 404) __builtin_trap();
    if (r.Body.empty()) __builtin_trap();
  }
  return 0;
}
