// SPDX-License-Identifier: MIT
// The work of one request of the web page's API over a full year ring: the status table (with
// and without the once-a-second cache), 31 days of records as JSON and as CSV, the head parse.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "settings/settings_files.h"
#include "web/web_api.h"
#include "web/web_request.h"

namespace velk {
namespace {

const TDateTime kLast = EncodeDateTime(2021, 6, 21, 10, 0);

// Builds a ring for room 1 only, newest first, with every item valid; the other slots keep their
// defaults and stay unused.
std::unique_ptr<TStores> FullYear() {
  auto stores = std::make_unique<TStores>();
  for (int slot = 0; slot < kRoomSlots; ++slot) SetDefaultRoomEst(slot, stores->RoomEst[slot]);
  stores->RoomEst[1].Use = kUseCultivating;
  TRoomDat& dat = stores->Dat(1);
  for (int k = 0; k < kRingSize; ++k) {
    TRecDat& r = dat.Rec[k];
    // Slot 0 holds the live value 30 s past kLast; slot k≥1 lies (k−1)×5 min before kLast, so
    // Rec[1] is kLast and Rec[2] is 5 min earlier.
    r.Time = k == 0 ? kLast + 30 * kSecond : kLast - (k - 1) * 5 * kMinute;
    for (int n = 0; n < kItemCount; ++n) {
      // The offset repeats every 288 records, one day: item 2 at k=300 gets 20 + 12×0.013 =
      // 20.156, with high and low half a unit either side.
      const float v = static_cast<float>(n * 10 + (k % 288) * 0.013);
      r.Item[n] = {1, v, v + 0.5f, v - 0.5f};
    }
  }
  stores->RoomInfo[1].LastDate = kLast;
  // The oldest slot marks the start, so the whole ring lies within the data period.
  stores->RoomInfo[1].StartDate = dat.Rec[kRingLast].Time;
  return stores;
}

TWebRequest Request(const std::string& path, const std::string& query) {
  TWebRequest r;
  r.Method = "GET";
  r.Path = path;
  r.Query = query;
  return r;
}

// The first request of a second: one scan of the ring, the grid, the JSON.
void BM_ApiNowFirstInASecond(benchmark::State& state) {
  auto stores = FullYear();
  TSystemSts status;
  TWebContext context{stores.get(), &status, kLast + 30 * kSecond, {}, {}};
  const TWebRequest request = Request("/api/v1/now", "room=1");
  for (auto _ : state) {
    // A new cache each round means every call misses it and builds the table from the ring.
    TNowStatusCache cache;
    benchmark::DoNotOptimize(HandleApiRequest(request, context, cache).Body.size());
  }
}
BENCHMARK(BM_ApiNowFirstInASecond)->Unit(benchmark::kMicrosecond);

// Every further request within that second.
void BM_ApiNowCached(benchmark::State& state) {
  auto stores = FullYear();
  TSystemSts status;
  TWebContext context{stores.get(), &status, kLast + 30 * kSecond, {}, {}};
  const TWebRequest request = Request("/api/v1/now", "room=1");
  // One cache is kept across rounds with the context's time fixed, so only the first call fills
  // it.
  TNowStatusCache cache;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HandleApiRequest(request, context, cache).Body.size());
  }
}
BENCHMARK(BM_ApiNowCached)->Unit(benchmark::kMicrosecond);

void BM_ApiRecords31Days(benchmark::State& state) {
  auto stores = FullYear();
  TSystemSts status;
  TWebContext context{stores.get(), &status, kLast, {}, {}};
  // Argument 1 asks for CSV and 0 for JSON; the range is 31 days, about 31 × 288 = 8,928
  // five-minute records.
  const TWebRequest request = Request(state.range(0) ? "/api/v1/records.csv" : "/api/v1/records",
                                      "room=1&from=2021-05-21T10:00&to=2021-06-21T10:00");
  TNowStatusCache cache;
  size_t bytes = 0;
  for (auto _ : state) {
    TWebResponse r = HandleApiRequest(request, context, cache);
    // The size is read after CompleteBody, so the bytes counter reports the body as that call
    // leaves it.
    CompleteBody(r);
    if (r.Status != 200) state.SkipWithError("not answered");
    bytes = r.Body.size();
    benchmark::DoNotOptimize(r.Body.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ApiRecords31Days)->Arg(0)->Arg(1)->ArgNames({"csv"})->Unit(benchmark::kMillisecond);

void BM_ParseRequestHead(benchmark::State& state) {
  const std::string head =
      "GET /api/v1/records?room=1&from=2021-05-21T10:00&to=2021-06-21T10:00&key="
      "0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 192.168.1.20:8080\r\nUser-Agent: "
      "Mozilla/5.0 (Linux; Android 14)\r\nAccept: */*\r\nAccept-Language: ja\r\n\r\n";
  for (auto _ : state) {
    TWebRequest request;
    // Both the head parse and the key lookup in its query are timed.
    benchmark::DoNotOptimize(ParseRequestHead(head, request).Length);
    benchmark::DoNotOptimize(QueryValue(request.Query, "key"));
  }
}
BENCHMARK(BM_ParseRequestHead);

}  // namespace
}  // namespace velk

BENCHMARK_MAIN();
