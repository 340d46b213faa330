// SPDX-License-Identifier: MIT
// The export against a real influxd on 127.0.0.1: closings and a backfilled year read back equal
// to the ring; influxd or the sending program killed in the middle of a backfill loses and
// doubles nothing; names with spaces, commas, "=", quotes and Japanese text round-trip; a line
// the database refuses goes aside; a database that hangs never blocks the event loop.
#include <signal.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "acquisition/acquisition_cycle.h"
#include "base/file_io.h"
#include "export/exporter.h"
#include "export/influx_server.h"
#include "export/line_protocol.h"
#include "export/victoria_server.h"
#include "history_model.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/record_stats.h"
#include "store/system_log.h"
#include "support/test_env.h"
#include "views/add_event.h"

namespace velk {

namespace {

constexpr int kSlots[] = {1, 2};

// Two rooms in use with a generated history of `days` in their monthly files, names that need
// escaping, and an exporter over the folder. With `fewItems` only air temperature and CO2 hold
// data, which keeps a year's backfill quick.
struct TFarm {
  explicit TFarm(int days, bool fewItems = false) {
    EnsureFolders(t.env);
    for (int s = 0; s < kRoomSlots; ++s) SetDefaultRoomEst(s, stores->RoomEst[s]);
    stores->RoomEst[1].Name = "東 棟,\"A\"=1";
    stores->RoomEst[1].Data[kAirTemperature].Name = "気温 (室内),\"上\"=1";
    stores->RoomEst[2].Name = "West house";
    hist::THistoryOptions options;
    options.End = t.env.Now() - 5 * kMinute;
    options.Days = days;
    for (int s : kSlots) {
      stores->RoomEst[s].Use = kUseCultivating;
      hist::TRoomHistory h = hist::GenerateRoomHistory(s, options);
      if (fewItems)
        for (TRecDat& r : h.Records)
          for (int j = 0; j < kItemCount; ++j)
            if (j != kAirTemperature && j != kCO2) r.Item[j].Valid = 0;
      hist::WriteRoomHistory(t.env, s, h, nullptr);
      for (const TRecDat& r : h.Records)
        for (const TItemStat& c : r.Item) recordLines += c.Valid;
    }
  }
  void Load() {
    for (int s : kSlots) {
      LoadRoomRecords(t.env, s, stores->Dat(s));
      ScanDataPeriod(stores->Dat(s), stores->RoomInfo[s]);
    }
  }
  std::unique_ptr<TExporter> MakeExporter(const QString& url, int64_t batch) {
    auto e = std::make_unique<TExporter>(t.env, *stores);
    TExportSender::TOptions o;
    o.MaxBatchLines = batch;
    o.FirstRetryMs = 200;
    o.LongestRetryMs = 1000;
    o.TimeoutMs = 10'000;
    e->Sender().SetOptions(o);
    e->Start();
    TExportEst est;
    est.Use = url.isEmpty() ? 0 : 1;
    est.Url = url.toStdString();
    est.Site = "farm 1";
    e->Apply(est);
    return e;
  }
  std::string Log() { return test::ReadFile(GetLogFilePath(t.env, t.env.Now())); }

  test::TestEnv t{EncodeDateTime(2021, 3, 10, 12, 0, 20)};
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
  int64_t recordLines = 0;
};

int64_t CountAvg(test::TInfluxServer& db, const QString& where = {}) {
  const QJsonArray rows =
      db.Rows(QStringLiteral("uecs"), QStringLiteral("SELECT count(\"avg\") FROM uecs ") + where);
  return rows.isEmpty() ? 0 : rows.at(0).toArray().at(1).toInteger();
}

// Kills the child with SIGKILL, as a power cut would, as soon as `due` says so (within 30 s);
// true when it was still running then.
bool KillWhen(QProcess& child, const std::function<bool()>& due) {
  QElapsedTimer waited;
  waited.start();
  while (!due()) {
    if (waited.elapsed() > 30'000) return false;
    QTest::qWait(5);
  }
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  return child.waitForFinished(10'000) && child.exitStatus() == QProcess::CrashExit;
}

}  // namespace

class ExportInfluxTest : public QObject {
  Q_OBJECT

 private slots:
  void ClosingsAndABackfilledYearEqualTheRing();
  void InfluxKilledInTheMiddleOfABackfill();
  void ProgramKilledInTheMiddleOfABackfill();
  void RefusedLineGoesAsideAndTheRestArrives();
  void HangingDatabaseNeverBlocksTheEventLoop();
  void ProgramKilledWhileQueueingTheBackfillGoesOnAtTheNextStart();
  void PartialWriteBeyondRetentionCountsAsAcknowledged();
  void EventsOfOneMinuteAllArriveAndABackfillDoesNotDoubleThem();
  void VictoriaMetricsTakesTheNumbersOnceAfterTwoBackfills();
  void DashboardFindsRenamedItemsAndNamesTheHouseOfAMemo();
};

void ExportInfluxTest::ClosingsAndABackfilledYearEqualTheRing() {
  test::TInfluxServer db;
  QVERIFY(db.Start());
  QVERIFY(db.Query(QStringLiteral("CREATE DATABASE uecs")));
  TFarm farm(365, true);
  farm.Load();
  auto exporter = farm.MakeExporter(db.WriteUrl(QStringLiteral("uecs")), 5000);
  TExporter* e = exporter.get();

  // A demonstration-like run of closings, through the acquisition's hook and an event.
  TAcquisitionState state;
  state.RecordClosed = [e](int slot, const TRecDat& r) { e->RecordClosed(slot, r); };
  farm.stores->EventAdded = [e](int slot, const TEventBase& ev) { e->EventAdded(slot, ev); };
  for (int k = 0; k < 6; ++k) {
    farm.t.clock.AdvanceSeconds(300);
    for (int s : kSlots)
      for (int j = 0; j < 4; ++j)
        state.Sum[s][j] = TCCMSum{1, 300.0 * (20 + k + j), 30.0, 10.0, 300};
    CloseFiveMinuteRecord(farm.t.env, *farm.stores, state);
  }
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 20'000);
  QCOMPARE(CountAvg(db), int64_t{0} + 6 * 2 * 4);

  QElapsedTimer clock;
  clock.start();
  const int64_t queued = e->Backfill({});
  // Every record of the files (the closings' too: sent twice, stored once) and the events.
  QVERIFY(queued > farm.recordLines + 6 * 2 * 4);
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 150'000);
  qInfo("backfill of %lld lines: %lld ms", static_cast<long long>(queued),
        static_cast<long long>(clock.elapsed()));

  // The ring's records from its oldest on, per room and item: count, mean and single values.
  for (int s : kSlots) {
    const TRoomDat& store = farm.stores->Dat(s);
    int oldest = kRingLast;
    while (oldest > 1 && store.Rec[oldest].Time == 0) --oldest;
    const int64_t from = ExportTimestamp(store.Rec[oldest].Time);
    for (int j = 0; j < kItemCount; ++j) {
      int64_t n = 0;
      double sum = 0;
      for (int p = 1; p <= oldest; ++p) {
        const TRecDat& r = store.Rec[p];
        if (r.Time == 0 || r.Item[j].Valid != 1) continue;
        ++n;
        sum += r.Item[j].Avg;
      }
      const QString name = QString::fromStdString(farm.stores->RoomEst[s].Data[j].Name);
      const QString where = QStringLiteral("WHERE room='%1' AND item='%2' AND time >= %3s")
                                .arg(s)
                                .arg(name)
                                .arg(from);
      const QJsonArray rows =
          db.Rows(QStringLiteral("uecs"),
                  QStringLiteral("SELECT count(\"avg\"), mean(\"avg\") FROM uecs ") + where);
      if (n == 0) {
        QVERIFY2(rows.isEmpty(), qPrintable(where));
        continue;
      }
      QVERIFY2(!rows.isEmpty(), qPrintable(where));
      QCOMPARE(rows.at(0).toArray().at(1).toInteger(), n);
      const double mean = rows.at(0).toArray().at(2).toDouble();
      QVERIFY2(std::abs(mean - sum / n) <= 1e-6 * std::max(1.0, std::abs(mean)), qPrintable(name));
    }
    for (int p : {1, 2, 7, 288, 5000, 40'000, oldest}) {
      const TRecDat& r = store.Rec[p];
      if (r.Time == 0 || r.Item[kAirTemperature].Valid != 1) continue;
      const QJsonArray rows = db.Rows(
          QStringLiteral("uecs"),
          QStringLiteral("SELECT \"avg\", \"max\", \"min\" FROM uecs WHERE room='%1' AND "
                         "item='%2' AND time = %3s")
              .arg(s)
              .arg(QString::fromStdString(farm.stores->RoomEst[s].Data[kAirTemperature].Name))
              .arg(ExportTimestamp(r.Time)));
      QCOMPARE(rows.size(), 1);
      const QJsonArray v = rows.at(0).toArray();
      QCOMPARE(static_cast<float>(v.at(1).toDouble()), r.Item[kAirTemperature].Avg);
      QCOMPARE(static_cast<float>(v.at(2).toDouble()), r.Item[kAirTemperature].Max);
      QCOMPARE(static_cast<float>(v.at(3).toDouble()), r.Item[kAirTemperature].Min);
    }
  }

  // Names with spaces, commas, "=", quotes and Japanese text come back as they were.
  std::set<QString> names;
  for (const QJsonValue& row :
       db.Rows(QStringLiteral("uecs"),
               QStringLiteral("SHOW TAG VALUES FROM uecs WITH KEY = \"room_name\"")))
    names.insert(row.toArray().at(1).toString());
  QCOMPARE(names,
           (std::set<QString>{QStringLiteral("東 棟,\"A\"=1"), QStringLiteral("West house")}));
  std::set<QString> items;
  for (const QJsonValue& row :
       db.Rows(QStringLiteral("uecs"), QStringLiteral("SHOW TAG VALUES FROM uecs WITH KEY = "
                                                      "\"item\" WHERE room='1'")))
    items.insert(row.toArray().at(1).toString());
  QVERIFY(items.count(QStringLiteral("気温 (室内),\"上\"=1")) == 1);
  QVERIFY(items.count(QStringLiteral("CO2濃度")) == 1);
  QCOMPARE(db.Rows(QStringLiteral("uecs"),
                   QStringLiteral("SHOW TAG VALUES FROM uecs WITH KEY = \"site\""))
               .at(0)
               .toArray()
               .at(1)
               .toString(),
           QStringLiteral("farm 1"));

  // An event with quotes and a backslash reaches the database as its text.
  TEventBase memo{farm.t.env.Now(), "灌水 \"多め\", EC=1.2 \\ 追肥", {}};
  farm.stores->RoomEvent[1] = TRoomEventDat{};
  e->EventAdded(1, memo);
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 20'000);
  const QJsonArray ev = db.Rows(QStringLiteral("uecs"),
                                QStringLiteral("SELECT \"text\" FROM uecs_event WHERE time = %1s")
                                    .arg(ExportTimestamp(memo.Date)));
  QCOMPARE(ev.size(), 1);
  QCOMPARE(ev.at(0).toArray().at(1).toString(), QString::fromStdString(memo.Text));
}

void ExportInfluxTest::InfluxKilledInTheMiddleOfABackfill() {
  test::TInfluxServer db;
  QVERIFY(db.Start());
  QVERIFY(db.Query(QStringLiteral("CREATE DATABASE uecs")));
  TFarm farm(60);
  auto e = farm.MakeExporter(db.WriteUrl(QStringLiteral("uecs")), 500);
  QVERIFY(e->Backfill({}) > farm.recordLines);
  const int64_t all = e->Queue().Waiting();
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() < all * 2 / 3, 30'000);
  db.Kill();
  QTest::qWait(500);  // answers that were already on their way arrive
  const int64_t left = e->Queue().Waiting();
  QVERIFY(left > 0);
  QTest::qWait(1500);  // the sender fails and backs off meanwhile
  QCOMPARE(e->Queue().Waiting(), left);
  QVERIFY(db.Start());
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 60'000);
  QCOMPARE(CountAvg(db), farm.recordLines);
  // The outage is one log line, and the recovery another.
  const std::string log = farm.Log();
  QVERIFY(log.find("Export: 送信失敗") != std::string::npos);
  QVERIFY(log.find("Export: 送信再開") != std::string::npos);
}

void ExportInfluxTest::ProgramKilledInTheMiddleOfABackfill() {
  test::TInfluxServer db;
  QVERIFY(db.Start());
  QVERIFY(db.Query(QStringLiteral("CREATE DATABASE uecs")));
  TFarm farm(60);
  {
    auto e = farm.MakeExporter({}, 500);  // export off: only queued
    QVERIFY(e->Backfill({}) > farm.recordLines);
  }
  const QString acked = QString::fromStdString(GetExportFolder(farm.t.env) + "acked");
  const QStringList args{QString::fromStdString(farm.t.env.AppFolder),
                         db.WriteUrl(QStringLiteral("uecs")), QStringLiteral("300")};
  QProcess child;
  child.start(QStringLiteral(VELK_EXPORT_FEEDER), args);
  QVERIFY(child.waitForStarted());
  // Killed as soon as the first batches were acknowledged, long before the last.
  QVERIFY(KillWhen(child, [&] {
    std::string text;
    return ReadWholeFile(acked.toStdString(), text) && !text.empty() && text != "0";
  }));
  QVERIFY(CountAvg(db) < farm.recordLines);
  child.start(QStringLiteral(VELK_EXPORT_FEEDER), args);
  QVERIFY(child.waitForFinished(60'000));
  QCOMPARE(child.exitCode(), 0);
  QCOMPARE(CountAvg(db), farm.recordLines);
}

void ExportInfluxTest::RefusedLineGoesAsideAndTheRestArrives() {
  test::TInfluxServer db;
  QVERIFY(db.Start());
  QVERIFY(db.Query(QStringLiteral("CREATE DATABASE uecs")));
  TFarm farm(1);
  auto e = farm.MakeExporter({}, 5000);
  std::string lines;
  int64_t good = 0;
  TRecDat r{};
  r.Item[kAirTemperature] = {1, 20.f, 21.f, 19.f};
  for (int k = 0; k < 300; ++k) {
    r.Time = farm.t.env.Now() - k * 5 * kMinute;
    good += AppendRecordLines(lines, "farm 1", 1, farm.stores->RoomEst[1], r);
    if (k == 137) lines += "uecs,room=1,item=x avg= 1615345200\n";
  }
  QVERIFY(e->Queue().Append(lines, good + 1));
  TExportEst est = e->Est();
  est.Use = 1;
  est.Url = db.WriteUrl(QStringLiteral("uecs")).toStdString();
  e->Apply(est);
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 30'000);
  QCOMPARE(test::ReadFile(e->Queue().RejectedPath()),
           std::string("uecs,room=1,item=x avg= 1615345200\n"));
  QCOMPARE(CountAvg(db), good);
  const std::string log = farm.Log();
  const size_t at = log.find("rejected.lp");
  QVERIFY(at != std::string::npos);
  QVERIFY(log.find("rejected.lp", at + 1) == std::string::npos);
}

void ExportInfluxTest::HangingDatabaseNeverBlocksTheEventLoop() {
  // A server that accepts and never answers.
  QTcpServer hang;
  QVERIFY(hang.listen(QHostAddress::LocalHost, 0));
  std::vector<QTcpSocket*> held;
  connect(&hang, &QTcpServer::newConnection, this, [&] {
    while (QTcpSocket* s = hang.nextPendingConnection()) held.push_back(s);
  });
  TFarm farm(2);
  auto e = farm.MakeExporter({}, 5000);
  QVERIFY(e->Backfill({}) > 0);
  const int64_t waiting = e->Queue().Waiting();
  TExportSender::TOptions o;
  o.TimeoutMs = 3000;
  o.FirstRetryMs = 300;
  o.LongestRetryMs = 600;
  e->Sender().SetOptions(o);
  TExportEst est = e->Est();
  est.Use = 1;
  est.Url =
      QStringLiteral("http://127.0.0.1:%1/write?db=uecs").arg(hang.serverPort()).toStdString();
  est.Token = "tok-must-not-be-logged";
  e->Apply(est);
  QElapsedTimer since;
  since.start();
  qint64 longest = 0;
  QTimer tick;
  connect(&tick, &QTimer::timeout, this, [&] { longest = std::max(longest, since.restart()); });
  tick.start(100);
  QTest::qWait(5000);
  tick.stop();
  // A sender that waited for the answer would stop the ticks for the whole timeout; half of it
  // leaves room for a busy machine's pauses.
  qInfo("longest gap between 100 ms ticks: %lld ms", static_cast<long long>(longest));
  QVERIFY2(longest < o.TimeoutMs / 2, qPrintable(QString::number(longest)));
  QVERIFY(held.size() >= 2);  // timed out and tried again
  QCOMPARE(e->Queue().Waiting(), waiting);
  const std::string log = farm.Log();
  QVERIFY(log.find("Export: 送信失敗") != std::string::npos);
  QVERIFY(log.find("tok-must-not-be-logged") == std::string::npos);
}

void ExportInfluxTest::ProgramKilledWhileQueueingTheBackfillGoesOnAtTheNextStart() {
  test::TInfluxServer db;
  QVERIFY(db.Start());
  QVERIFY(db.Query(QStringLiteral("CREATE DATABASE uecs")));
  TFarm farm(60);
  WriteAllEst(farm.t.env, *farm.stores);
  TExportEst est;
  est.Site = "farm 1";  // export off: the first run only queues
  QVERIFY(WriteExportEst(farm.t.env, est));
  const QString folder = QString::fromStdString(farm.t.env.AppFolder);
  const QString now = QString::number(farm.t.env.Now(), 'f', 9);
  const std::string posPath = GetExportFolder(farm.t.env) + "backfill";
  QProcess child;
  child.start(QStringLiteral(VELK_EXPORT_FEEDER), {folder, QStringLiteral("backfill"), now});
  QVERIFY(child.waitForStarted());
  // Killed in the middle of room 1's files, before room 2 was read.
  QVERIFY(KillWhen(child, [&] {
    std::string text;
    TExporter::TBackfillPos pos;
    return ReadWholeFile(posPath, text) && ParseBackfillPos(text, pos) && pos.Offset > 0;
  }));
  {
    TExportQueue q(GetExportFolder(farm.t.env));
    QVERIFY(q.Open());
    QVERIFY(q.Waiting() < farm.recordLines / 2);
  }
  // The next start sends, and goes on with the backfill where it stopped.
  est.Use = 1;
  est.Url = db.WriteUrl(QStringLiteral("uecs")).toStdString();
  QVERIFY(WriteExportEst(farm.t.env, est));
  child.start(QStringLiteral(VELK_EXPORT_FEEDER), {folder, QStringLiteral("resume"), now});
  QVERIFY(child.waitForFinished(120'000));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 0);
  QCOMPARE(CountAvg(db), farm.recordLines);
  QVERIFY(!QFile::exists(QString::fromStdString(posPath)));
  const std::string log = farm.Log();
  QVERIFY(log.find("Export: 中断した過去データ送信を再開: 部屋No.1") != std::string::npos);
  QVERIFY(log.find("Export: 中断した過去データ送信の再開を完了") != std::string::npos);
}

void ExportInfluxTest::PartialWriteBeyondRetentionCountsAsAcknowledged() {
  test::TInfluxServer db;
  QVERIFY(db.Start());
  // Points older than an hour are dropped: the farm's history is years old.
  QVERIFY(db.Query(QStringLiteral("CREATE DATABASE uecs WITH DURATION 1h")));
  TFarm farm(2);
  auto e = farm.MakeExporter({}, 500);
  const int64_t old = e->Backfill({});
  QVERIFY(old > 5000);
  // Recent closings of both rooms among them, a minute apart up to now: more than two batches,
  // so that whole batches go through between the dropped ones.
  SystemClock clock;
  std::string lines;
  int64_t recent = 0;
  TRecDat r{};
  for (TItemStat& c : r.Item) c = {1, 20.f, 21.f, 19.f};
  for (int k = 1; k <= 50; ++k) {
    r.Time = clock.Now() - k * kMinute;
    for (int s : kSlots)
      recent += AppendRecordLines(lines, "farm 1", s, farm.stores->RoomEst[s], r);
  }
  QVERIFY(recent >= 1000);
  QVERIFY(e->Queue().Append(lines, recent));
  // A second backfill after them: old points again.
  QCOMPARE(e->Backfill({}), old);
  TExportEst est = e->Est();
  est.Use = 1;
  est.Url = db.WriteUrl(QStringLiteral("uecs")).toStdString();
  e->Apply(est);
  // A search for bad lines would take one request per line, far longer than this.
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 20'000);
  QCOMPARE(CountAvg(db), recent);
  QVERIFY(!QFile::exists(QString::fromStdString(e->Queue().RejectedPath())));
  // One log line for the run, with the number dropped.
  const std::string log = farm.Log();
  const std::string said =
      "Export: データベースが " + std::to_string(2 * old) + " 点を破棄しました";
  const size_t at = log.find(said);
  QVERIFY2(at != std::string::npos, log.c_str());
  QVERIFY(log.find("点を破棄しました", at + said.size()) == std::string::npos);
  QVERIFY(log.find("rejected.lp") == std::string::npos);
}

void ExportInfluxTest::EventsOfOneMinuteAllArriveAndABackfillDoesNotDoubleThem() {
  test::TInfluxServer db;
  QVERIFY(db.Start());
  QVERIFY(db.Query(QStringLiteral("CREATE DATABASE uecs")));
  TFarm farm(1);
  auto e = farm.MakeExporter(db.WriteUrl(QStringLiteral("uecs")), 500);
  TExporter* exporter = e.get();
  farm.stores->EventAdded = [exporter](int slot, const TEventBase& ev) {
    exporter->EventAdded(slot, ev);
  };
  // A memo and an alarm's event within one minute, and a second memo in it.
  const TDateTime minute = EncodeDateTime(2021, 3, 10, 12, 0);
  const char* texts[] = {"定植", "警報: 気温 上限超過", "灌水"};
  for (int k = 0; k < 3; ++k)
    QVERIFY(AddEvent(*farm.stores, farm.t.env, 1,
                     TEventBase{minute + (10 + 15 * k) * kSecond, texts[k], {}}));
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 20'000);
  const QString q = QStringLiteral(
                        "SELECT \"text\" FROM uecs_event WHERE room='1' AND time >= %1s AND "
                        "time < %2s")
                        .arg(ExportTimestamp(minute))
                        .arg(ExportTimestamp(minute) + 60);
  const auto texts_in_db = [&] {
    std::vector<QString> out;
    for (const QJsonValue& row : db.Rows(QStringLiteral("uecs"), q))
      out.push_back(row.toArray().at(1).toString());
    return out;
  };
  const std::vector<QString> expected{QStringLiteral("定植"), QStringLiteral("警報: 気温 上限超過"),
                                      QStringLiteral("灌水")};
  QCOMPARE(texts_in_db(), expected);
  // The same events read back from the monthly file get the same times.
  QVERIFY(e->Backfill({}) > 0);
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 60'000);
  QCOMPARE(texts_in_db(), expected);
}

void ExportInfluxTest::VictoriaMetricsTakesTheNumbersOnceAfterTwoBackfills() {
  test::TVictoriaServer vm;
  QVERIFY(vm.Start());
  TFarm farm(3);
  farm.Load();
  auto e = farm.MakeExporter(vm.WriteUrl(), 5000);
  for (int round = 0; round < 2; ++round) {
    QVERIFY(e->Backfill({}) > farm.recordLines);
    QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 60'000);
  }
  // Every number once, exactly as in the ring; series found by the item's key.
  int64_t samples = 0;
  for (const QJsonObject& series : vm.Export(QStringLiteral("uecs_avg")))
    samples += series[QStringLiteral("values")].toArray().size();
  QCOMPARE(samples, farm.recordLines);
  for (int s : kSlots) {
    const std::vector<QJsonObject> series = vm.Export(
        QStringLiteral("uecs_max{key=\"air_temperature\",room=\"%1\",site=\"farm 1\"}").arg(s));
    QCOMPARE(series.size(), size_t{1});
    QCOMPARE(series[0][QStringLiteral("metric")].toObject()[QStringLiteral("item")].toString(),
             QString::fromStdString(farm.stores->RoomEst[s].Data[kAirTemperature].Name));
    std::map<int64_t, double> byTime;
    const QJsonArray values = series[0][QStringLiteral("values")].toArray();
    const QJsonArray times = series[0][QStringLiteral("timestamps")].toArray();
    for (qsizetype i = 0; i < values.size(); ++i)
      byTime[times.at(i).toInteger() / 1000] = values.at(i).toDouble();
    const TRoomDat& store = farm.stores->Dat(s);
    int checked = 0;
    for (int p = 1; p < 900; ++p) {
      const TRecDat& r = store.Rec[p];
      if (r.Time == 0 || r.Item[kAirTemperature].Valid != 1) continue;
      QCOMPARE(static_cast<float>(byTime.at(ExportTimestamp(r.Time))), r.Item[kAirTemperature].Max);
      ++checked;
    }
    QVERIFY(checked > 500);
  }
  // Events arrive as markers at their times; their texts (string fields) are not kept.
  QVERIFY(!vm.Export(QStringLiteral("uecs_event_text")).empty());
}

void ExportInfluxTest::DashboardFindsRenamedItemsAndNamesTheHouseOfAMemo() {
  test::TInfluxServer db;
  QVERIFY(db.Start());
  QVERIFY(db.Query(QStringLiteral("CREATE DATABASE uecs")));
  TFarm farm(1);
  auto e = farm.MakeExporter(db.WriteUrl(QStringLiteral("uecs")), 500);
  // Two rooms of one name; the air temperature renamed between two closings.
  farm.stores->RoomEst[2].Name = farm.stores->RoomEst[1].Name;
  TRecDat r{};
  r.Item[kAirTemperature] = {1, 20.f, 21.f, 19.f};
  for (int k = 0; k < 2; ++k) {
    if (k == 1) farm.stores->RoomEst[1].Data[kAirTemperature].Name = "室温";
    r.Time = EncodeDateTime(2021, 3, 10, 12, 5 * k);
    for (int s : kSlots) e->RecordClosed(s, r);
  }
  farm.stores->RoomEvent[2] = TRoomEventDat{};
  e->EventAdded(2, TEventBase{EncodeDateTime(2021, 3, 10, 12, 7), "摘葉", {}});
  QTRY_VERIFY_WITH_TIMEOUT(e->Queue().Waiting() == 0, 20'000);

  QFile file(QStringLiteral(VELK_FIXTURES "/../../docs/grafana/uecs_dashboard.json"));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QJsonObject dashboard = QJsonDocument::fromJson(file.readAll()).object();
  const auto expand = [](QString q) {
    return q.replace(QStringLiteral("$site"), QStringLiteral(".*"))
        .replace(QStringLiteral("$timeFilter"),
                 QStringLiteral("time >= '2021-03-09T00:00:00Z' AND time < '2021-03-11T00:00:00Z'"))
        .replace(QStringLiteral("$__interval"), QStringLiteral("5m"));
  };
  QString airQuery;
  for (const QJsonValue& panel : dashboard[QStringLiteral("panels")].toArray())
    for (const QJsonValue& target : panel[QStringLiteral("targets")].toArray())
      if (panel[QStringLiteral("title")].toString() == QStringLiteral("気温(全ハウス)"))
        airQuery = expand(target[QStringLiteral("query")].toString());
  QVERIFY(!airQuery.isEmpty());
  QJsonObject result;
  QVERIFY(db.Query(airQuery, &result, QStringLiteral("uecs")));
  // One series per room, each with both closings whatever the item was called.
  const QJsonArray series = result[QStringLiteral("series")].toArray();
  QCOMPARE(series.size(), 2);
  for (const QJsonValue& one : series) {
    int points = 0;
    for (const QJsonValue& row : one[QStringLiteral("values")].toArray())
      points += row.toArray().at(1).isNull() ? 0 : 1;
    QCOMPARE(points, 2);
  }
  // The memo's annotation names the site, the room number and the house.
  const QJsonObject memo =
      dashboard[QStringLiteral("annotations")][QStringLiteral("list")].toArray().at(1).toObject();
  QVERIFY(
      db.Query(expand(memo[QStringLiteral("query")].toString()), &result, QStringLiteral("uecs")));
  const QJsonObject rows = result[QStringLiteral("series")].toArray().at(0).toObject();
  QStringList columns;
  for (const QJsonValue& c : rows[QStringLiteral("columns")].toArray()) columns << c.toString();
  const QJsonArray row = rows[QStringLiteral("values")].toArray().at(0).toArray();
  for (const QString& tag : memo[QStringLiteral("tagsColumn")].toString().split(QLatin1Char(','))) {
    QVERIFY2(columns.contains(tag), qPrintable(tag));
  }
  QCOMPARE(row.at(columns.indexOf(QStringLiteral("room"))).toString(), QStringLiteral("2"));
  QCOMPARE(row.at(columns.indexOf(memo[QStringLiteral("titleColumn")].toString())).toString(),
           QString::fromStdString(farm.stores->RoomEst[2].Name));
  QCOMPARE(row.at(columns.indexOf(QStringLiteral("text"))).toString(), QStringLiteral("摘葉"));
}

}  // namespace velk

QTEST_MAIN(velk::ExportInfluxTest)
#include "export_influx_test.moc"
