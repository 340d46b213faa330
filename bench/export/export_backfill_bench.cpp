// SPDX-License-Identifier: MIT
// The backfill of five rooms × a year (every item) into a private influxd on 127.0.0.1: reading
// the monthly files into the queue, then sending until the database has acknowledged it all.
// One iteration; the time is wall-clock from the start of the backfill to the last answer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "export/exporter.h"
#include "export/influx_server.h"
#include "history_model.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

void BM_BackfillFiveRoomsAYear(benchmark::State& state) {
  for (auto _ : state) {
    test::TInfluxServer db;
    if (!db.Start() || !db.Query(QStringLiteral("CREATE DATABASE uecs"))) {
      state.SkipWithError("influxd did not start");
      return;
    }
    test::TestEnv t{EncodeDateTime(2021, 3, 10, 12, 0, 20)};
    EnsureFolders(t.env);
    auto stores = std::make_unique<TStores>();
    hist::THistoryOptions options;
    options.End = t.env.Now();
    for (int s = 0; s < kRoomSlots; ++s) SetDefaultRoomEst(s, stores->RoomEst[s]);
    for (int s = 1; s < kRoomSlots; ++s) {
      stores->RoomEst[s].Use = kUseCultivating;
      hist::WriteRoomHistory(t.env, s, hist::GenerateRoomHistory(s, options), nullptr);
    }
    TExporter exporter(t.env, *stores);
    exporter.Start();
    TExportEst est;
    est.Use = 1;
    est.Url = db.WriteUrl(QStringLiteral("uecs")).toStdString();
    est.Site = "bench";
    exporter.Apply(est);
    QElapsedTimer clock;
    clock.start();
    const int64_t lines = exporter.Backfill({});
    const double queued = static_cast<double>(clock.elapsed());
    // A plain event loop, as in the program: QTest::qWait sleeps between its rounds of events.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (exporter.Queue().Waiting() == 0) loop.quit();
    });
    poll.start(20);
    if (exporter.Queue().Waiting() > 0) loop.exec();
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["queue_ms"] = queued;
    state.counters["total_ms"] = static_cast<double>(clock.elapsed());
    state.SetIterationTime(static_cast<double>(clock.elapsed()) / 1000.0);
  }
}
BENCHMARK(BM_BackfillFiveRoomsAYear)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velk
