// SPDX-License-Identifier: MIT
// One once-a-second alarm evaluation of five rooms in use with all ten item alarms on.
#include <benchmark/benchmark.h>

#include <memory>

#include "alarms/alarm_rules.h"
#include "base/date_time.h"
#include "settings/settings_files.h"

namespace velk {
namespace {

void BM_EvaluateAlarms(benchmark::State& st) {
  TRoomEst rooms[kRoomSlots];
  TAlarmEst est[kRoomSlots];
  auto table = std::make_unique<TLiveValueTable>();
  auto state = std::make_unique<TAlarmState>();
  ClearCCMTable(*table);
  ClearAlarmState(*state);
  for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, rooms[n]);
  for (int n = 1; n < kRoomSlots; ++n) {
    rooms[n].Use = kUseCultivating;
    est[n].Delay = 1;
    for (int j = 0; j < kItemCount; ++j) {
      rooms[n].Data[j].LowerLimit = 10;
      rooms[n].Data[j].UpperLimit = 30;
      est[n].Use[j] = 1;
      table->Cell[n][j].Valid = 1;
      // Half the items outside their limits, so raising, holding and clearing all run.
      table->Cell[n][j].Value = j % 2 == 0 ? 20.0 : 5.0;
    }
  }
  double now = EncodeDateTime(2026, 12, 11, 2, 0, 0);
  int64_t i = 0;
  for (auto _ : st) {
    // Every 100 seconds the odd items go back inside, so the states keep changing.
    if (++i % 100 == 0) {
      for (int n = 1; n < kRoomSlots; ++n) {
        for (int j = 1; j < kItemCount; j += 2) {
          table->Cell[n][j].Value = table->Cell[n][j].Value < 10 ? 20.0 : 5.0;
        }
      }
    }
    EvaluateAlarms(*state, *table, rooms, est, now, 6);
    benchmark::DoNotOptimize(state->ChangeCount);
    now += kSecond;
  }
}
BENCHMARK(BM_EvaluateAlarms);

}  // namespace
}  // namespace velk

BENCHMARK_MAIN();
