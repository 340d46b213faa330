// SPDX-License-Identifier: MIT
// Publishing against a real mosquitto on 127.0.0.1, read back by mosquitto_sub: the discovery
// configs per item, live values equal to the live table, a closing equal to the ring's newest
// record, the heater-failure alarm raised and cleared, names that need escaping, configs that
// follow a renamed room and one no longer in use; TLS with the broker's own certificate; a wrong
// password, also one changed at the broker while connected; the broker stopped and started while
// closings go on, and one without persistence that forgets the retained topics; a program
// restarted during an alarm; a broker that never answers; "offline" when the program ends and
// when it is killed.
#include <signal.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "acquisition/acquisition_cycle.h"
#include "mqtt/mosquitto_broker.h"
#include "mqtt/mqtt_form.h"
#include "mqtt/mqtt_publisher.h"
#include "scenario.h"
#include "settings/settings_files.h"
#include "store/item_keys.h"
#include "store/system_log.h"
#include "support/test_env.h"
#include "web/web_time.h"

namespace velk {
namespace {

QJsonObject Json(const QByteArray& payload) {
  return QJsonDocument::fromJson(payload).object();
}

// Rooms 1 and 2 in use (room 2 without soil moisture, with names that need escaping), live
// values for room 1, and a publisher over them.
struct TFarm {
  // Makes the folders first, clears the live table, then gives every slot its defaults before
  // marking only rooms 1 and 2 in use. Room 2 gets a name with a quote, backslash, plus, hash,
  // slash and newline, and an item name with a tab. The publisher is built last, over the stores,
  // table and status it reads from, and is started before any URL is applied.
  TFarm() {
    EnsureFolders(t.env);
    ClearCCMTable(*table);
    for (int s = 0; s < kRoomSlots; ++s) SetDefaultRoomEst(s, stores->RoomEst[s]);
    stores->RoomEst[1].Use = kUseCultivating;
    stores->RoomEst[2].Use = kUsePaused;
    // The newline and the characters MQTT and JSON treat specially all appear in the name, so
    // discovery configs, live payloads and topics have to cope with each of them.
    stores->RoomEst[2].Name = "東\"棟\" \\ a+b #1 /x\n2行目";
    stores->RoomEst[2].Data[kAirTemperature].Name = "気温\t\"上\"/+#\\";
    // With no CCM, room 2's soil moisture gets no discovery config; the loop over items in the
    // first test expects that topic to stay absent.
    stores->RoomEst[2].Data[kSoilMoisture].CCM.clear();
    // Only room 1 has live cells, for air temperature, humidity and CO2; every other cell stays as
    // ClearCCMTable left it.
    table->Cell[1][kAirTemperature] = {1, 100, "InAirTemp", 21.3, 1, 1, 1};
    table->Cell[1][kHumidity] = {1, 100, "InAirHumid", 80.25, 1, 1, 1};
    table->Cell[1][kCO2] = {1, 100, "InCO2Dens", 412, 1, 1, 1};
    // Set before the publisher exists; the first test later expects room 2's live payload to carry
    // receiving false.
    status.RoomLost[2] = 1;
    mqtt = std::make_unique<TMqttPublisher>(t.env, *stores, *table, status);
    mqtt->SetTiming(200, 1000, 2000);
    mqtt->Start();
  }
  void Publish(const QString& url,
               const QString& password = QString::fromLatin1(test::TMosquittoBroker::kPassword)) {
    // Copies the publisher's current settings so only the fields below change; Node "gh1" is what
    // makes kBase and the config topics read ".../gh1/...".
    TMqttEst est = mqtt->Est();
    est.Use = 1;
    est.Url = url.toStdString();
    est.User = test::TMosquittoBroker::kUser;
    est.Password = password.toStdString();
    est.Node = "gh1";
    est.Interval = 1;
    mqtt->Apply(est);
  }
  // Reads the log file named by the fake clock's current date, so it follows the clock as Close
  // advances it.
  std::string Log() { return test::ReadFile(GetLogFilePath(t.env, t.env.Now())); }
  // A closing of every room in use through the acquisition's hook, five minutes on.
  void Close(int k) {
    // Each closing moves the fake clock five minutes, so successive records get rising times.
    t.clock.AdvanceSeconds(300);
    for (int s = 1; s <= 2; ++s)
      for (int j = 0; j < 4; ++j)
        state.Sum[s][j] = TCCMSum{1, 300.0 * (20 + k + j), 30.0, 10.0, 300};
    // When a test has hooked state.RecordClosed to the publisher, this call is what makes it
    // publish a record.
    CloseFiveMinuteRecord(t.env, *stores, state);
  }

  // The fixed start time keeps log file names and record times predictable across runs.
  test::TestEnv t{EncodeDateTime(2026, 12, 13, 10, 14, 20)};
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
  std::unique_ptr<TLiveValueTable> table = std::make_unique<TLiveValueTable>();
  TSystemSts status;
  TAcquisitionState state;
  std::unique_ptr<TMqttPublisher> mqtt;
};

// The prefix "uecs-velk" followed by the node set in Publish; Topics strips it to keep output
// short.
const QString kBase = QStringLiteral("uecs-velk/gh1/");

QString ConfigTopic(const char* component, int slot, std::string_view what) {
  // For example ConfigTopic("sensor", 1, "co2") gives "homeassistant/sensor/gh1/room1_co2/config".
  return QStringLiteral("homeassistant/%1/gh1/room%2_%3/config")
      .arg(QLatin1String(component))
      .arg(slot)
      .arg(QString::fromUtf8(what.data(), static_cast<int>(what.size())));
}

// Room 1's heater failure as the alarm monitor holds it after restoring it at a restart.
std::unique_ptr<TAlarmState> HeaterAlarm() {
  // Clears the whole state and then raises a single cell, so the only alarm anywhere is room 1's
  // lower-limit air temperature: a value of 3.2 under a limit of 5.
  auto alarms = std::make_unique<TAlarmState>();
  ClearAlarmState(*alarms);
  TAlarmCell& heater = alarms->Cell[1][kAirTemperature];
  heater.Raised = 1;
  heater.Side = kSideLower;
  heater.Value = 3.2;
  heater.Limit = 5;
  heater.Since = EncodeDateTime(2026, 12, 13, 2, 41);
  return alarms;
}

bool AlarmActive(const test::TReceived& m) {
  // An empty payload or one without "active" reads as false, because an empty QJsonObject yields
  // an undefined value.
  return Json(m.Payload)[QStringLiteral("active")].toBool();
}

// What a subscriber received of this program's own topics, in order; alarms with their state.
QString Topics(const test::TSubscriber& sub) {
  QStringList topics;
  for (const test::TReceived& m : sub.All()) {
    // Skips probe topics and Home Assistant configs, keeping only the program's own status, live,
    // record, event and alarm topics.
    if (!m.Topic.startsWith(kBase)) continue;
    QString topic = m.Topic.mid(kBase.size());
    if (topic.endsWith(QLatin1String("/alarm")))
      topic += AlarmActive(m) ? QStringLiteral("(active)") : QStringLiteral("(none)");
    topics << topic;
  }
  return topics.join(QLatin1Char(' '));
}

int CountLines(const std::string& text, const std::string& part) {
  int n = 0;
  // Restarts the search one character after each match, so it counts occurrences of `part`
  // (overlapping ones included), not lines.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// QTEST_MAIN runs these slots in the order they are declared; every slot builds its own broker,
// farm or both, so none depends on another.
class MqttBrokerTest : public QObject {
  Q_OBJECT

 private slots:
  void DiscoveryLiveRecordEventAndAlarm();
  void TlsWithTheBrokersOwnCertificateAndAWrongPassword();
  void BrokerStoppedAndStartedLosesAndDoublesNothing();
  void HangingBrokerNeverStopsTheTicks();
  void OfflineWhenTheProgramEndsOrIsKilled();
  void OutageQueueKeepsADayNewestFirst();
  void ProgramRestartedDuringAnAlarmSendsNoAllClear();
  void BrokerWithoutPersistenceRestartedGetsTheAlarmsAgain();
  void PasswordChangedAtTheBrokerIsNamedInLogAndDialog();
};

void MqttBrokerTest::DiscoveryLiveRecordEventAndAlarm() {
  test::TMosquittoBroker broker;
  QVERIFY(broker.Start());
  test::TSubscriber sub(broker);
  QVERIFY(sub.WaitReady(broker));
  TFarm farm;
  auto alarms = std::make_unique<TAlarmState>();
  ClearAlarmState(*alarms);
  farm.mqtt->SetAlarmState(alarms.get());
  farm.Publish(broker.Url());
  // Nothing is published until the URL is applied, so the first live value shows that connecting
  // and the initial publications worked.
  QTRY_VERIFY_WITH_TIMEOUT(sub.Has(kBase + "room1/live"), 10'000);
  QCOMPARE(sub.Last(kBase + "status").Payload, QByteArray("online"));
  // The status message must arrive with QoS 1.
  QVERIFY(sub.Last(kBase + "status").Qos == 1);
  // The configs go with QoS 1, so the first live values may overtake the last of them.
  QTRY_VERIFY_WITH_TIMEOUT(sub.Has(ConfigTopic("binary_sensor", 5, "receiving")), 5000);

  // Every topic is plain ASCII without wildcards, every payload valid JSON.
  for (const test::TReceived& m : sub.All()) {
    // The probes come from WaitReady and are not this program's topics.
    if (m.Topic.startsWith(QLatin1String("probe/"))) continue;
    for (QChar c : m.Topic)
      QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'+' && c != u'#',
               qPrintable(m.Topic));
    // "online" and "offline" are plain text, and an empty payload clears a retained config, so
    // neither is parsed as JSON.
    if (m.Topic == kBase + "status" || m.Payload.isEmpty()) continue;
    QJsonParseError error{};
    QJsonDocument::fromJson(m.Payload, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(m.Topic + " " + m.Payload));
  }

  // The configs, per item: what Home Assistant reads from them.
  struct TItemCase {
    int Item;
    const char* Unit;
    // An empty class means the config must carry no device_class: toString of a missing key gives
    // "", which matches.
    const char* Class;  // "" = none
  };
  const TItemCase items[] = {
      {kSolarRadiation, "kW/㎡(MJ)", ""}, {kAirTemperature, "°C", "temperature"},
      {kHumidity, "%", "humidity"},       {kCO2, "ppm", "carbon_dioxide"},
      {kHumidityDeficit, "g/kg", ""},     {kDewPoint, "°C", "temperature"},
      {kAbsoluteHumidity, "g/kg", ""},    {kSoilTemperature, "°C", "temperature"},
      {kSoilMoisture, "%", "moisture"},   {kWindSpeed, "m/s", "wind_speed"},
  };
  for (int s : {1, 2}) {
    const TRoomEst& room = farm.stores->RoomEst[s];
    for (const TItemCase& c : items) {
      const QString topic = ConfigTopic("sensor", s, ItemKey(c.Item));
      const QString what = QStringLiteral("room %1 %2").arg(s).arg(topic);
      // Room 2's soil moisture, whose CCM was cleared, must never get a config.
      if (room.Data[c.Item].CCM.empty()) {
        QVERIFY2(!sub.Has(topic), qPrintable(what));
        continue;
      }
      const test::TReceived m = sub.Last(topic);
      QVERIFY2(!m.Payload.isEmpty(), qPrintable(what));
      QCOMPARE(m.Qos, 1);
      const QJsonObject o = Json(m.Payload);
      const QString id =
          QStringLiteral("gh1_room%1_").arg(s) + QString::fromUtf8(ItemKey(c.Item).data());
      QCOMPARE(o[QStringLiteral("name")].toString(),
               QString::fromStdString(room.Data[c.Item].Name));
      QCOMPARE(o[QStringLiteral("unique_id")].toString(), id);
      QCOMPARE(o[QStringLiteral("object_id")].toString(), id);
      QCOMPARE(o[QStringLiteral("default_entity_id")].toString(), "sensor." + id);
      const QJsonObject origin = o[QStringLiteral("o")].toObject();
      QCOMPARE(origin[QStringLiteral("name")].toString(), QStringLiteral("UECS-VELK"));
      QCOMPARE(origin[QStringLiteral("sw_version")].toString(), QStringLiteral("1.1.0.0"));
      QCOMPARE(o[QStringLiteral("state_topic")].toString(),
               kBase + QStringLiteral("room%1/live").arg(s));
      QCOMPARE(o[QStringLiteral("value_template")].toString(),
               QStringLiteral("{{ value_json['values']['%1'] }}")
                   .arg(QString::fromUtf8(ItemKey(c.Item).data())));
      QCOMPARE(o[QStringLiteral("unit_of_measurement")].toString(), QString::fromUtf8(c.Unit));
      QCOMPARE(o[QStringLiteral("device_class")].toString(), QString::fromUtf8(c.Class));
      QCOMPARE(o[QStringLiteral("state_class")].toString(), QStringLiteral("measurement"));
      QCOMPARE(o[QStringLiteral("availability_topic")].toString(), kBase + "status");
      // The configs must declare expire_after as 180.
      QCOMPARE(o[QStringLiteral("expire_after")].toInt(), 180);
      const QJsonObject d = o[QStringLiteral("device")].toObject();
      QCOMPARE(d[QStringLiteral("identifiers")].toArray().at(0).toString(),
               QStringLiteral("gh1_room%1").arg(s));
      QCOMPARE(d[QStringLiteral("name")].toString(), QString::fromStdString(room.Name));
      QCOMPARE(d[QStringLiteral("model")].toString(), QStringLiteral("UECS"));
      QCOMPARE(d[QStringLiteral("sw_version")].toString(), QStringLiteral("1.1.0.0"));
      QCOMPARE(d[QStringLiteral("via_device")].toString(), QStringLiteral("gh1"));
    }
    const QJsonObject alarm = Json(sub.Last(ConfigTopic("binary_sensor", s, "alarm")).Payload);
    QCOMPARE(alarm[QStringLiteral("device_class")].toString(), QStringLiteral("problem"));
    QCOMPARE(alarm[QStringLiteral("default_entity_id")].toString(),
             QStringLiteral("binary_sensor.gh1_room%1_alarm").arg(s));
    QCOMPARE(alarm[QStringLiteral("state_topic")].toString(),
             kBase + QStringLiteral("room%1/alarm").arg(s));
    const QJsonObject recv = Json(sub.Last(ConfigTopic("binary_sensor", s, "receiving")).Payload);
    QCOMPARE(recv[QStringLiteral("device_class")].toString(), QStringLiteral("connectivity"));
  }
  // Whatever an earlier run left for a room not in use is cleared.
  QVERIFY(sub.Has(ConfigTopic("sensor", 3, "air_temperature")));
  // Slot 3 is not in use, so an empty retained payload is expected, which removes any config an
  // earlier run left behind.
  QVERIFY(sub.Last(ConfigTopic("sensor", 3, "air_temperature")).Payload.isEmpty());
  const QJsonObject node =
      Json(sub.Last(QStringLiteral("homeassistant/binary_sensor/gh1/status/config")).Payload);
  QCOMPARE(node[QStringLiteral("device")]
               .toObject()[QStringLiteral("identifiers")]
               .toArray()
               .at(0)
               .toString(),
           QStringLiteral("gh1"));
  QCOMPARE(node[QStringLiteral("default_entity_id")].toString(),
           QStringLiteral("binary_sensor.gh1_status"));
  QCOMPARE(node[QStringLiteral("o")].toObject()[QStringLiteral("name")].toString(),
           QStringLiteral("UECS-VELK"));

  // The live values equal the live table: fresh values as they are, stale ones null.
  farm.table->Cell[1][kHumidity].Valid = 0;
  const size_t before = sub.Of(kBase + "room1/live").size();
  QTRY_VERIFY_WITH_TIMEOUT(sub.Of(kBase + "room1/live").size() > before, 5000);
  const QJsonObject live = Json(sub.Last(kBase + "room1/live").Payload);
  QCOMPARE(live[QStringLiteral("name")].toString(), QStringLiteral("栽培室1"));
  QCOMPARE(live[QStringLiteral("receiving")].toBool(), true);
  const QJsonObject values = live[QStringLiteral("values")].toObject();
  // Every item appears in "values"; a stale item is null, not missing.
  QCOMPARE(values.size(), kItemCount);
  for (int j = 0; j < kItemCount; ++j) {
    const QJsonValue v = values[QString::fromUtf8(ItemKey(j).data())];
    const TCCMData& cell = farm.table->Cell[1][j];
    // Exact comparison is possible because the values published are the table's own doubles.
    if (cell.Valid)
      QCOMPARE(v.toDouble(), cell.Value);
    else
      QVERIFY(v.isNull());
  }
  QCOMPARE(Json(sub.Last(kBase + "room2/live").Payload)[QStringLiteral("receiving")].toBool(),
           false);
  QCOMPARE(Json(sub.Last(kBase + "room2/live").Payload)[QStringLiteral("name")].toString(),
           QString::fromStdString(farm.stores->RoomEst[2].Name));

  // A closing equals the ring's position 1; a memo arrives as an event.
  TMqttPublisher* p = farm.mqtt.get();
  // Hooks the acquisition's closing to the publisher; without it Close would only update the ring.
  farm.state.RecordClosed = [p](int slot, const TRecDat& r) { p->RecordClosed(slot, r); };
  farm.Close(0);
  QTRY_VERIFY_WITH_TIMEOUT(sub.Has(kBase + "room1/record"), 5000);
  const QJsonObject rec = Json(sub.Last(kBase + "room1/record").Payload);
  // The record that was just closed is compared with ring position 1, not position 0.
  const TRecDat& ring = farm.stores->Dat(1).Rec[1];
  QCOMPARE(rec[QStringLiteral("time")].toString(), QString::fromStdString(IsoDateTime(ring.Time)));
  for (const char* part : {"avg", "max", "min"}) {
    const QJsonObject o = rec[QLatin1String(part)].toObject();
    int valid = 0;
    for (int j = 0; j < kItemCount; ++j) {
      const TItemStat& st = ring.Item[j];
      if (st.Valid != 1) {
        QVERIFY(!o.contains(QString::fromUtf8(ItemKey(j).data())));
        continue;
      }
      ++valid;
      // Picks the field by the second letter: "avg" has 'v', "max" has 'a', and "min" falls
      // through to Min.
      const float want = part[1] == 'v' ? st.Avg : part[1] == 'a' ? st.Max : st.Min;
      QCOMPARE(static_cast<float>(o[QString::fromUtf8(ItemKey(j).data())].toDouble()), want);
    }
    QCOMPARE(o.size(), valid);
    // Close filled items 0 to 3, so exactly four items are valid in each of avg, max and min.
    QVERIFY(valid == 4);
  }
  TEventBase memo{farm.t.env.Now(), "灌水 \"多め\"\n追肥 \\ EC=1.2", {}};
  farm.mqtt->EventAdded(2, memo);
  QTRY_VERIFY_WITH_TIMEOUT(sub.Has(kBase + "room2/event"), 5000);
  QCOMPARE(Json(sub.Last(kBase + "room2/event").Payload)[QStringLiteral("text")].toString(),
           QString::fromStdString(memo.Text));
  // An event is sent as a one-off message, not a retained one.
  QVERIFY(!sub.Last(kBase + "room2/event").Retained);

  // The demonstration's heater failure: the alarm appears and clears.
  TAlarmEst est[kRoomSlots];
  est[1].Use[kAirTemperature] = 1;
  // A delay of 1 and no lost check keep the alarm evaluation short enough for 1200 simulated
  // seconds.
  est[1].Delay = 1;
  est[1].Lost = 0;
  farm.stores->RoomEst[1].Data[kAirTemperature].LowerLimit = 5;
  farm.stores->RoomEst[1].Data[kAirTemperature].UpperLimit = 35;
  const double start = EncodeDateTime(2026, 12, 11, 2, 0, 0);
  // Feeds 1200 one-second samples of the simulated heater failure; the publisher is told only when
  // the evaluation reports a change.
  for (int s = 0; s < 1200; ++s) {
    farm.table->Cell[1][kAirTemperature].Valid = 1;
    farm.table->Cell[1][kAirTemperature].Value = sim::HeaterFailureAirTemp(s);
    EvaluateAlarms(*alarms, *farm.table, farm.stores->RoomEst, est, start + s * kSecond, 6);
    if (alarms->ChangeCount > 0) farm.mqtt->AlarmsChanged();
  }
  // At least three messages: the initial "none", the raised alarm and the all-clear. The raised
  // one is therefore second to last.
  QTRY_VERIFY_WITH_TIMEOUT(sub.Of(kBase + "room1/alarm").size() >= 3, 5000);
  const std::vector<test::TReceived> states = sub.Of(kBase + "room1/alarm");
  QCOMPARE(Json(states.front().Payload)[QStringLiteral("active")].toBool(), false);
  const QJsonObject raised = Json(states[states.size() - 2].Payload);
  QCOMPARE(raised[QStringLiteral("active")].toBool(), true);
  const QJsonObject a = raised[QStringLiteral("alarms")].toArray().at(0).toObject();
  QCOMPARE(a[QStringLiteral("item")].toString(), QStringLiteral("air_temperature"));
  QCOMPARE(a[QStringLiteral("side")].toString(), QStringLiteral("lower"));
  QCOMPARE(a[QStringLiteral("limit")].toDouble(), 5.0);
  QVERIFY(a[QStringLiteral("value")].toDouble() < 5.0);
  // The alarm text must contain the lower-limit word for a lower-side alarm.
  QVERIFY(a[QStringLiteral("text")].toString().contains(QStringLiteral("下限")));
  QCOMPARE(Json(states.back().Payload)[QStringLiteral("active")].toBool(), false);
  QCOMPARE(Json(states.back().Payload)[QStringLiteral("alarms")].toArray().size(), 0);

  // A renamed room gets its configs again; a room no longer in use loses them.
  farm.stores->RoomEst[1].Name = "1号ハウス";
  farm.stores->RoomEst[2].Use = kUseNone;
  // One call must both republish room 1's configs under the new name and clear room 2's configs,
  // now that it is no longer in use.
  farm.mqtt->UpdateDiscovery();
  const QString t1 = ConfigTopic("sensor", 1, "co2");
  QTRY_COMPARE_WITH_TIMEOUT(Json(sub.Last(t1).Payload)[QStringLiteral("device")]
                                .toObject()[QStringLiteral("name")]
                                .toString(),
                            QStringLiteral("1号ハウス"), 5000);
  for (const char* key : {"air_temperature", "wind_speed"})
    QTRY_VERIFY_WITH_TIMEOUT(sub.Last(ConfigTopic("sensor", 2, key)).Payload.isEmpty(), 5000);
  QVERIFY(sub.Last(ConfigTopic("binary_sensor", 2, "alarm")).Payload.isEmpty());
  // The broker password must never reach the log.
  QVERIFY(farm.Log().find(test::TMosquittoBroker::kPassword) == std::string::npos);
}

void MqttBrokerTest::TlsWithTheBrokersOwnCertificateAndAWrongPassword() {
  test::TMosquittoBroker broker;
  QVERIFY(broker.Start());
  test::TSubscriber sub(broker);
  QVERIFY(sub.WaitReady(broker));
  // The dialog's connection test: with the certificate, without it, with a wrong password.
  TMqttEst est;
  est.Url = broker.TlsUrl().toStdString();
  est.User = test::TMosquittoBroker::kUser;
  est.Password = test::TMosquittoBroker::kPassword;
  est.Node = "tls";
  // Nothing listens on the free port: the system's reason in words of our own.
  const QString closed = QStringLiteral("mqtt://127.0.0.1:%1").arg(test::FreeTcpPort());
  struct TCase {
    QString Url;
    QString CaFile;
    std::string Password;
    bool Ok;
    QString Text;
  };
  // Each case sets URL, CA file and password, the expected outcome, and a fragment that must
  // appear in the message.
  const TCase cases[] = {
      {broker.TlsUrl(), broker.CaFile(), est.Password, true, QStringLiteral("接続できました")},
      {broker.TlsUrl(), {}, est.Password, false, QStringLiteral("TLS")},
      {broker.TlsUrl(), broker.CaFile(), "wrong", false,
       QStringLiteral("ユーザー名かパスワードが違います")},
      {closed,
       {},
       est.Password,
       false,
       QStringLiteral("接続できません：接続を拒否されました（ブローカーが動いていないか")},
  };
  for (const TCase& c : cases) {
    TMqttEst e = est;
    e.Url = c.Url.toStdString();
    e.CaFile = c.CaFile.toStdString();
    e.Password = c.Password;
    TMqttTarget target;
    // The target is built from the settings alone; the shorter connect timeout keeps the failing
    // cases within the 10 s wait.
    QVERIFY(TMqttPublisher::MakeTarget(e, target, nullptr));
    target.ConnectTimeoutMs = 5000;
    int result = -1;
    QString text;
    // Gives the test connection a context object that lives until the end of this loop iteration.
    QObject context;
    TMqttClient::TestConnection(target, &context, [&](bool ok, const QString& t) {
      result = ok ? 1 : 0;
      text = t;
    });
    QTRY_VERIFY_WITH_TIMEOUT(result >= 0, 10'000);
    QCOMPARE(result == 1, c.Ok);
    QVERIFY2(text.contains(c.Text), qPrintable(text));
    // No lowercase ASCII anywhere means the message is the program's own wording and carries no
    // library text in English.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[a-z]"))), qPrintable(text));
  }

  // Publishing over TLS.
  TFarm farm;
  farm.Publish(broker.TlsUrl());
  TMqttEst tls = farm.mqtt->Est();
  tls.CaFile = broker.CaFile().toStdString();
  // The CA file is applied in a second step, after the URL, to the settings the publisher already
  // holds.
  farm.mqtt->Apply(tls);
  QTRY_VERIFY_WITH_TIMEOUT(sub.Has(kBase + "room1/live"), 10'000);
  QCOMPARE(sub.Last(kBase + "status").Payload, QByteArray("online"));

  // A wrong password: one log line however often the client tries again, and no crash.
  TFarm wrong;
  wrong.Publish(broker.Url(), QStringLiteral("wrong-secret"));
  QTRY_VERIFY_WITH_TIMEOUT(wrong.Log().find("MQTT: ") != std::string::npos, 5000);
  // Gives the client time to retry several times; the log must still hold one line, while the
  // broker counts at least three refusals.
  QTest::qWait(2500);  // several attempts meanwhile
  const std::string log = wrong.Log();
  QCOMPARE(CountLines(log, "MQTT: "), 1);
  QVERIFY(log.find("ユーザー名かパスワードが違います") != std::string::npos);
  QVERIFY(log.find("wrong-secret") == std::string::npos);
  QVERIFY(broker.Log().count(QStringLiteral("not authorised")) >= 3);
  QVERIFY(!wrong.mqtt->Connected());
}

void MqttBrokerTest::BrokerStoppedAndStartedLosesAndDoublesNothing() {
  test::TMosquittoBroker broker;
  QVERIFY(broker.Start());
  // The client id keeps the subscriber's session at the broker, so QoS 1 messages published during
  // the outage still reach it.
  auto sub = std::make_unique<test::TSubscriber>(broker, QStringLiteral("outage-sub"));
  QVERIFY(sub->WaitReady(broker));
  TFarm farm;
  TMqttPublisher* p = farm.mqtt.get();
  farm.state.RecordClosed = [p](int slot, const TRecDat& r) { p->RecordClosed(slot, r); };
  farm.Publish(broker.Url());
  QTRY_VERIFY_WITH_TIMEOUT(farm.mqtt->Connected(), 10'000);
  int k = 0;
  const auto closeWithMemo = [&] {
    farm.Close(k);
    TEventBase memo{farm.t.env.Now(), "メモ" + std::to_string(k), {}};
    farm.mqtt->EventAdded(1, memo);
    ++k;
  };
  for (int i = 0; i < 3; ++i) closeWithMemo();
  // The queue is drained before the stop, so everything counted after it belongs to the outage.
  QTRY_COMPARE_WITH_TIMEOUT(farm.mqtt->Queue().Waiting(), int64_t{0}, 5000);
  broker.Stop();
  QTRY_VERIFY_WITH_TIMEOUT(!farm.mqtt->Connected(), 5000);
  for (int i = 0; i < 20; ++i) {
    closeWithMemo();
    QTest::qWait(50);
  }
  // Each closing queues a record for rooms 1 and 2 plus one memo: 20 closings × 3 = 60 lines.
  QCOMPARE(farm.mqtt->Queue().Waiting(), int64_t{20 * 3});
  QVERIFY(broker.Start());
  for (int i = 0; i < 3; ++i) {
    closeWithMemo();
    QTest::qWait(100);
  }
  // Three more closings after the restart, then everything queued must be sent within 20 s.
  QTRY_COMPARE_WITH_TIMEOUT(farm.mqtt->Queue().Waiting(), int64_t{0}, 20'000);
  // Every record and memo once, in the order of the closings.
  for (int s : {1, 2}) {
    // k is 3 + 20 + 3 = 26 by now; only messages not flagged as retained are counted, so each
    // record counts once.
    QTRY_COMPARE_WITH_TIMEOUT(
        static_cast<int>(sub->Of(kBase + QStringLiteral("room%1/record").arg(s), false).size()), k,
        20'000);
    QString last;
    for (const test::TReceived& m :
         sub->Of(kBase + QStringLiteral("room%1/record").arg(s), false)) {
      const QString time = Json(m.Payload)[QStringLiteral("time")].toString();
      // ISO times compare as strings in time order, so a strictly rising sequence means none are
      // doubled or out of order.
      QVERIFY2(time > last, qPrintable(time + " after " + last));
      last = time;
    }
  }
  QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(sub->Of(kBase + "room1/event").size()), k, 10'000);
  int n = 0;
  for (const test::TReceived& m : sub->Of(kBase + "room1/event"))
    QCOMPARE(Json(m.Payload)[QStringLiteral("text")].toString(), QStringLiteral("メモ%1").arg(n++));
  // One line for the outage and one for the return.
  const std::string log = farm.Log();
  QCOMPARE(CountLines(log, "MQTT: ブローカーとの接続が切れました"), 1);
  QCOMPARE(CountLines(log, "MQTT: ブローカーに再接続しました"), 1);
  // Losing an established connection counts as an outage; no "cannot connect" line may appear for
  // it.
  QCOMPARE(CountLines(log, "MQTT: ブローカーに接続できません"), 0);
}

void MqttBrokerTest::HangingBrokerNeverStopsTheTicks() {
  // A server that accepts and never answers.
  QTcpServer hang;
  QVERIFY(hang.listen(QHostAddress::LocalHost, 0));
  std::vector<QTcpSocket*> held;
  // Keeping each accepted socket holds the connection open without answering and lets the test
  // count the attempts.
  connect(&hang, &QTcpServer::newConnection, this, [&] {
    while (QTcpSocket* s = hang.nextPendingConnection()) held.push_back(s);
  });
  TFarm farm;
  TMqttPublisher* p = farm.mqtt.get();
  farm.state.RecordClosed = [p](int slot, const TRecDat& r) { p->RecordClosed(slot, r); };
  farm.Publish(QStringLiteral("mqtt://127.0.0.1:%1").arg(hang.serverPort()));
  QElapsedTimer since;
  since.start();
  qint64 longest = 0;
  int ticks = 0;
  QTimer tick;
  connect(&tick, &QTimer::timeout, this, [&] {
    // restart() returns the milliseconds since the previous tick, so `longest` is the widest gap
    // the event loop allowed.
    longest = std::max(longest, since.restart());
    // The work of a monitoring run goes on meanwhile: closings and live rounds.
    if (++ticks % 10 == 0) farm.Close(ticks);
    farm.mqtt->PublishLive();
  });
  tick.start(100);
  QTest::qWait(6000);
  tick.stop();
  qInfo("longest gap between 100 ms ticks while the broker hangs: %lld ms",
        static_cast<long long>(longest));
  // A client that waited for the broker would stop the ticks for the whole connect timeout (2 s).
  QVERIFY2(longest <= 200, qPrintable(QString::number(longest)));
  // Two or more accepted connections mean the client gave up on the silent server and tried again.
  QVERIFY(held.size() >= 2);  // given up on and tried again
  QVERIFY(!farm.mqtt->Connected());
  QCOMPARE(farm.mqtt->Queue().Waiting(), int64_t{2 * (ticks / 10)});  // the records
  QCOMPARE(CountLines(farm.Log(), "MQTT: ブローカーに接続できません"), 1);
  // The single log line must describe the broker as not answering.
  QVERIFY(farm.Log().find("応答しません") != std::string::npos);
}

void MqttBrokerTest::OfflineWhenTheProgramEndsOrIsKilled() {
  test::TMosquittoBroker broker;
  QVERIFY(broker.Start());
  test::TSubscriber sub(broker);
  QVERIFY(sub.WaitReady(broker));
  test::TestEnv t;
  EnsureFolders(t.env);
  TMqttEst est;
  est.Use = 1;
  est.Url = broker.Url().toStdString();
  est.User = test::TMosquittoBroker::kUser;
  est.Password = test::TMosquittoBroker::kPassword;
  est.Node = "child";
  // The child program reads these settings from the shared application folder, with its own node
  // "child".
  QVERIFY(WriteMqttEst(t.env, est));
  const QString status = QStringLiteral("uecs-velk/child/status");
  for (const char* mode : {"quit", "kill"}) {
    const size_t before = sub.Of(status).size();
    QProcess child;
    child.start(QStringLiteral(VELK_MQTT_FEEDER),
                {QString::fromStdString(t.env.AppFolder), QLatin1String(mode)});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // Output is accumulated across reads, because "connected" may arrive split between chunks.
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("connected"), 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(sub.Last(status).Payload, QByteArray("online"), 5000);
    if (QLatin1String(mode) == QLatin1String("kill")) {
      ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
      QVERIFY(child.waitForFinished(5000));
      QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    } else {
      QVERIFY(child.waitForFinished(10'000));
      QCOMPARE(child.exitCode(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(sub.Last(status).Payload, QByteArray("offline"), 10'000);
    // At least one "online" and one "offline" must be new for each mode.
    QVERIFY(sub.Of(status).size() >= before + 2);
  }
}

void MqttBrokerTest::OutageQueueKeepsADayNewestFirst() {
  TFarm farm;
  farm.Publish(QStringLiteral("mqtt://127.0.0.1:%1").arg(test::FreeTcpPort()));
  // Nothing is queued at first, not even an alarm message, since no alarm state has been given
  // yet.
  QCOMPARE(farm.mqtt->Queue().Waiting(), int64_t{0});  // no alarm state before it is known
  // Five closings more than the limit, at five-minute steps; the five oldest must be dropped.
  const int closings = static_cast<int>(TMqttPublisher::kQueueLimit) + 5;
  for (int k = 0; k < closings; ++k) {
    TRecDat r{};
    r.Time = EncodeDateTime(2026, 12, 1, 0, 0) + k * 5 * kMinute;
    farm.mqtt->RecordClosed(1, r);
  }
  // The oldest records went; the newest day stays.
  QCOMPARE(farm.mqtt->Queue().Waiting(), TMqttPublisher::kQueueLimit);
  const TExportQueue::TBatch head = farm.mqtt->Queue().Peek(1);
  TMqttMessage first;
  QVERIFY(DecodeMqttQueueLine(head.Text, first));
  QCOMPARE(
      Json(QByteArray::fromStdString(first.Payload))[QStringLiteral("time")].toString(),
      QString::fromStdString(IsoDateTime(EncodeDateTime(2026, 12, 1, 0, 0) + 5 * 5 * kMinute)));
  // Dropping for the limit is logged once, however many records go.
  QCOMPARE(CountLines(farm.Log(), "MQTT: 送信待ちが1日分を超えたため古いものから捨てました"), 1);
}

void MqttBrokerTest::ProgramRestartedDuringAnAlarmSendsNoAllClear() {
  test::TMosquittoBroker broker;
  QVERIFY(broker.Start());
  test::TSubscriber sub(broker);
  QVERIFY(sub.WaitReady(broker));
  // One alarm state shared by both runs, standing in for what the alarm monitor restores.
  const std::unique_ptr<TAlarmState> alarms = HeaterAlarm();
  const QString alarm = kBase + "room1/alarm";
  {
    // The block ends this run, and its publisher with it; the broker then shows "offline" for the
    // node.
    TFarm before;
    before.mqtt->SetAlarmState(alarms.get());
    before.Publish(broker.Url());
    QTRY_VERIFY_WITH_TIMEOUT(sub.Has(alarm) && AlarmActive(sub.Last(alarm)), 10'000);
  }
  QTRY_COMPARE_WITH_TIMEOUT(sub.Last(kBase + "status").Payload, QByteArray("offline"), 5000);
  const size_t sent = sub.Of(alarm).size();

  // The new run connects before the alarm monitor has restored its alarms: it says nothing of
  // them meanwhile.
  TFarm after;
  after.Publish(broker.Url());
  QTRY_COMPARE_WITH_TIMEOUT(sub.Last(kBase + "status").Payload, QByteArray("online"), 10'000);
  const size_t lives = sub.Of(kBase + "room1/live").size();
  // Two more live rounds pass while the second run has no alarm state; the count of alarm messages
  // must not move during them.
  QTRY_VERIFY_WITH_TIMEOUT(sub.Of(kBase + "room1/live").size() >= lives + 2, 5000);
  QCOMPARE(sub.Of(alarm).size(), sent);
  test::TSubscriber newcomer(broker);
  QVERIFY(newcomer.WaitReady(broker));
  // A new subscriber still gets the active alarm from the first run's retained message.
  QVERIFY(AlarmActive(newcomer.Last(alarm)));

  // Once restored, the alarm that still stands is published again, never an all-clear.
  after.mqtt->SetAlarmState(alarms.get());
  QTRY_VERIFY_WITH_TIMEOUT(sub.Of(alarm).size() > sent, 5000);
  // Every alarm message after the restore must be active; none may clear the standing alarm.
  for (size_t i = sent; i < sub.Of(alarm).size(); ++i) QVERIFY(AlarmActive(sub.Of(alarm)[i]));
  qInfo("subscriber through the restart: %s", qPrintable(Topics(sub)));
}

void MqttBrokerTest::BrokerWithoutPersistenceRestartedGetsTheAlarmsAgain() {
  // Without persistence the restarted broker forgets every retained topic, so the publisher must
  // send them all again after reconnecting.
  test::TMosquittoBroker broker(false);
  QVERIFY(broker.Start());
  const std::unique_ptr<TAlarmState> alarms = HeaterAlarm();
  TFarm farm;
  farm.mqtt->SetAlarmState(alarms.get());
  farm.Publish(broker.Url());
  QTRY_VERIFY_WITH_TIMEOUT(farm.mqtt->Connected(), 10'000);
  broker.Stop();
  QTRY_VERIFY_WITH_TIMEOUT(!farm.mqtt->Connected(), 5000);
  QVERIFY(broker.Start());
  QTRY_VERIFY_WITH_TIMEOUT(farm.mqtt->Connected(), 10'000);

  // A subscriber new to the restarted broker finds every retained topic again.
  test::TSubscriber sub(broker);
  QVERIFY(sub.WaitReady(broker));
  // Status, live, alarm and config topics must all be back, retained, for a subscriber that joins
  // only after the restart.
  for (const QString& topic :
       {kBase + "status", kBase + "room1/live", kBase + "room2/live", kBase + "room1/alarm",
        kBase + "room2/alarm", ConfigTopic("binary_sensor", 1, "alarm")})
    QTRY_VERIFY2_WITH_TIMEOUT(sub.Has(topic), qPrintable(topic), 5000);
  QVERIFY(AlarmActive(sub.Last(kBase + "room1/alarm")));
  QVERIFY(!AlarmActive(sub.Last(kBase + "room2/alarm")));
  qInfo("new subscriber after the broker's restart: %s", qPrintable(Topics(sub)));
}

void MqttBrokerTest::PasswordChangedAtTheBrokerIsNamedInLogAndDialog() {
  test::TMosquittoBroker broker;
  QVERIFY(broker.Start());
  TFarm farm;
  farm.Publish(broker.Url());
  QTRY_VERIFY_WITH_TIMEOUT(farm.mqtt->Connected(), 10'000);
  // While connected the status text is empty; it is expected to name the refusal later.
  QVERIFY(farm.mqtt->StatusText().isEmpty());
  broker.Stop();
  // The file is changed while the broker is stopped, so the restart comes up with the new password
  // and refuses the old one.
  QVERIFY(broker.SetPassword(QStringLiteral("changed")));
  QVERIFY(broker.Start());
  const std::string refused = "ユーザー名かパスワードが違います";
  QTRY_VERIFY_WITH_TIMEOUT(farm.Log().find(refused) != std::string::npos, 10'000);
  // Waiting for three refusals at the broker shows that the client kept retrying while the log
  // still holds a single line.
  QTRY_VERIFY_WITH_TIMEOUT(broker.Log().count(QStringLiteral("not authorised")) >= 3, 10'000);
  // Once in the log after the line of the lost connection, whatever the number of refusals; in
  // words of our own, without the library's English.
  const std::string log = farm.Log();
  QCOMPARE(CountLines(log, refused), 1);
  QCOMPARE(CountLines(log, "MQTT: ブローカーとの接続が切れました"), 1);
  for (size_t at = log.find("MQTT: "); at != std::string::npos; at = log.find("MQTT: ", at + 1)) {
    // Skips the six characters of "MQTT: "; with no newline after it, substr simply runs to the
    // end of the log.
    const std::string line = log.substr(at + 6, log.find('\n', at) - at - 6);
    QVERIFY2(std::none_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; }),
             line.c_str());
  }
  // On screen: the dialog and the main window's status bar.
  QVERIFY2(farm.mqtt->StatusText().contains(QString::fromStdString(refused)),
           qPrintable(farm.mqtt->StatusText()));
  // The dialog opened after the refusal must show the same message in its state label.
  TMqttForm form(*farm.mqtt, nullptr);
  form.show();
  QVERIFY2(form.LState->text().contains(QString::fromStdString(refused)),
           qPrintable(form.LState->text()));
}

}  // namespace velk

// Builds a main that runs every slot of MqttBrokerTest with an application object, so the
// QProcess, QTcpServer and the form can work.
QTEST_MAIN(velk::MqttBrokerTest)
#include "mqtt_broker_test.moc"
