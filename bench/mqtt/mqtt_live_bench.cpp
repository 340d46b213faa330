// SPDX-License-Identifier: MIT
// One round of live values for five rooms with every item fresh: the JSON alone, and the whole
// round on the event loop while connected to a private mosquitto (the client's worker thread
// does the sending; the CPU time is the event loop's).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

#include "mqtt/mosquitto_broker.h"
#include "mqtt/mqtt_publisher.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

struct TFiveRooms {
  TFiveRooms() {
    EnsureFolders(t.env);
    ClearCCMTable(*table);
    for (int s = 0; s < kRoomSlots; ++s) {
      SetDefaultRoomEst(s, stores->RoomEst[s]);
      if (s == 0) continue;
      stores->RoomEst[s].Use = kUseCultivating;
      for (int j = 0; j < kItemCount; ++j)
        table->Cell[s][j] = {1, 100, stores->RoomEst[s].Data[j].CCM, 20.25 + s + j * 0.1, 1, 1, 1};
    }
  }
  test::TestEnv t;
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
  std::unique_ptr<TLiveValueTable> table = std::make_unique<TLiveValueTable>();
  TSystemSts status;
};

void BM_LiveJsonFiveRooms(benchmark::State& state) {
  TFiveRooms farm;
  TMqttEst est;
  est.Node = "bench";
  const TDateTime now = farm.t.env.Now();
  for (auto _ : state) {
    std::vector<TMqttMessage> round;
    for (int s = 1; s < kRoomSlots; ++s)
      round.push_back({MqttRoomTopic(est, s, "live"),
                       MqttLiveJson(*farm.table, farm.stores->RoomEst[s], s, true, now, 540), 0,
                       true});
    benchmark::DoNotOptimize(round);
  }
}
BENCHMARK(BM_LiveJsonFiveRooms)->Unit(benchmark::kMicrosecond);

void BM_LiveRoundFiveRoomsConnected(benchmark::State& state) {
  test::TMosquittoBroker broker;
  if (!broker.Start()) {
    state.SkipWithError("mosquitto did not start");
    return;
  }
  TFiveRooms farm;
  TMqttPublisher mqtt(farm.t.env, *farm.stores, *farm.table, farm.status);
  mqtt.Start();
  TMqttEst est = mqtt.Est();
  est.Use = 1;
  est.Url = broker.Url().toStdString();
  est.User = test::TMosquittoBroker::kUser;
  est.Password = test::TMosquittoBroker::kPassword;
  est.Interval = 3600;  // only the rounds of the benchmark
  mqtt.Apply(est);
  QElapsedTimer waited;
  waited.start();
  while (!mqtt.Connected() && waited.elapsed() < 10'000) QCoreApplication::processEvents();
  if (!mqtt.Connected()) {
    state.SkipWithError("not connected");
    return;
  }
  int64_t rounds = 0;
  for (auto _ : state) {
    mqtt.PublishLive();
    // The event loop turns between rounds as it does between the interval's ticks.
    if (++rounds % 16 == 0) QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(rounds);
}
BENCHMARK(BM_LiveRoundFiveRoomsConnected)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velk
