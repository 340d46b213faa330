// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_publisher.h"

#include <algorithm>
#include <string_view>

#include "base/file_io.h"
#include "store/item_keys.h"
#include "store/system_log.h"
#include "web/web_time.h"

namespace velk {
namespace {

// Every config topic a room can have, so that a room no longer in use loses them all.
void AppendRoomClears(std::vector<TMqttMessage>& out, const TMqttEst& est, int slot) {
  // Every item gets a non-empty CCM so AppendRoomDiscovery yields every config topic a room can
  // have. Only the topics are kept, each with an empty retained payload, which removes the
  // retained message at the broker.
  TRoomEst room;
  room.Use = kUseCultivating;
  for (int j = 0; j < kItemCount; ++j) room.Data[j].CCM = "x";
  std::vector<TMqttMessage> all;
  AppendRoomDiscovery(all, est, room, slot);
  for (TMqttMessage& m : all) out.push_back({std::move(m.Topic), {}, 1, true});
}

}  // namespace

// env, stores, table and status are held by reference and must outlive the publisher.
TMqttPublisher::TMqttPublisher(const TAppEnv& env, const TStores& stores,
                               const TLiveValueTable& table, const TSystemSts& status,
                               QObject* parent)
    : QObject(parent),
      env_(env),
      stores_(stores),
      table_(table),
      status_(status),
      queue_(GetMqttFolder(env)),
      client_(this) {
  queue_.Log = [this](const std::string& line) { WriteSystemLog(env_, "MQTT: " + line); };
  connect(&client_, &TMqttClient::Connected, this, &TMqttPublisher::OnConnected);
  connect(&client_, &TMqttClient::ConnectFailed, this, &TMqttPublisher::OnConnectFailed);
  connect(&client_, &TMqttClient::Lost, this, &TMqttPublisher::OnLost);
  connect(&client_, &TMqttClient::BatchDone, this, &TMqttPublisher::OnBatchDone);
  // Rejected messages are only logged; nothing here queues them again.
  connect(&client_, &TMqttClient::Rejected, this, [this](const QString& topic, const QString& why) {
    WriteSystemLog(env_, "MQTT: 送信できないメッセージを飛ばしました: " + topic.toStdString() +
                             " (" + why.toStdString() + ")");
  });
  // On each tick, discovery changes go first and the live values follow; the timer runs only while
  // connected.
  connect(&live_, &QTimer::timeout, this, [this] {
    UpdateDiscovery();
    PublishLive();
  });
}

// A queue that cannot be opened is logged, and connecting goes ahead anyway; Apply retries the
// open.
void TMqttPublisher::Start() {
  ReadMqttEst(env_, est_);
  if (!queue_.Open()) WriteSystemLog(env_, "MQTT: 送信キューを開けません: " + queue_.QueuePath());
  Reconnect();
}

// Turning discovery off counts as a rename. The clears use the old est_ topics, which is why they
// are sent before est_ is replaced, and they go with batch id 0 so no queue acknowledgement waits
// on them.
bool TMqttPublisher::Apply(const TMqttEst& est) {
  // The entities of the old names go before the names change.
  // Publishing switched off leaves them, shown unavailable by the last will.
  const bool renamed = est.Node != est_.Node || est.Prefix != est_.Prefix ||
                       est.DiscoveryPrefix != est_.DiscoveryPrefix || est.Discovery != 1;
  if (connected_ && renamed && est_.Discovery == 1) {
    std::vector<TMqttMessage> clears;
    for (int s = 1; s < kRoomSlots; ++s) {
      // discovery_ is emptied so the next comparison does not treat the old names' topics as still
      // sent.
      for (const TMqttMessage& m : discovery_[s]) clears.push_back({m.Topic, {}, 1, true});
      discovery_[s].clear();
    }
    clears.push_back({MqttNodeDiscovery(est_).Topic, {}, 1, true});
    // The new settings take effect even if WriteMqttEst fails; the return value reports only the
    // write.
    client_.Publish(session_, std::move(clears), 0);
  }
  est_ = est;
  const bool ok = WriteMqttEst(env_, est_);
  if (!queue_.IsOpen()) queue_.Open();
  Reconnect();
  return ok;
}

// error may be null. Node "gh1" gives client id "uecs-velk-gh1".
bool TMqttPublisher::MakeTarget(const TMqttEst& est, TMqttTarget& target, QString* error) {
  TMqttUrl url;
  if (!ParseMqttUrl(est.Url, url)) {
    if (error != nullptr)
      *error =
          QStringLiteral("URLは mqtt://ホスト:1883 か mqtts://ホスト:8883 の形で入力してください");
    return false;
  }
  target.Host = url.Host;
  target.Port = url.Port;
  target.Tls = url.Tls;
  target.User = est.User;
  target.Password = est.Password;
  target.CaFile = est.CaFile;
  target.ClientId = "uecs-velk-" + est.Node;
  target.StatusTopic = MqttStatusTopic(est);
  return true;
}

// The timings are stored only; they reach the client at the next Reconnect.
void TMqttPublisher::SetTiming(int firstRetryMs, int longestRetryMs, int connectTimeoutMs) {
  timing_.FirstRetryMs = firstRetryMs;
  timing_.LongestRetryMs = longestRetryMs;
  timing_.ConnectTimeoutMs = connectTimeoutMs;
}

// Host and port for log lines, or the raw URL when it does not parse.
std::string TMqttPublisher::Where() const {
  TMqttUrl url;
  if (!ParseMqttUrl(est_.Url, url)) return est_.Url;
  return url.Host + ":" + std::to_string(url.Port);
}

// A null state marks alarms as unknown, which makes AlarmsChanged and RepeatAlarms do nothing. The
// keys are taken now so the present state goes out through RepeatAlarms rather than the queue.
// Kick sends it at once when connected and nothing is queued.
void TMqttPublisher::SetAlarmState(const TAlarmState* state) {
  alarms_ = state;
  alarmsKnown_ = state != nullptr;
  // The state as it now stands goes with the repeat of this session; changes from here on
  // through the queue.
  for (int s = 1; s < kRoomSlots; ++s) alarmKey_[s] = AlarmKey(s);
  alarmsRepeated_ = false;
  Kick();
}

QString TMqttPublisher::StatusText() const {
  // Empty unless publishing is on, there is no connection and a reason is known.
  if (est_.Use != 1 || connected_ || trouble_.isEmpty()) return {};
  return QStringLiteral("MQTT送信：%1（%2件待ち）").arg(trouble_).arg(queue_.Waiting());
}

// everConnected_ is cleared so the next success is logged as a first connection. When publishing
// is off or the URL is bad, the client gets an empty target that carries only the timings.
void TMqttPublisher::Reconnect() {
  connected_ = false;
  inflightId_ = 0;
  downLogged_ = false;
  troublesLogged_.clear();
  trouble_.clear();
  everConnected_ = false;
  live_.stop();
  TMqttTarget target;
  QString error;
  if (est_.Use == 1 && !MakeTarget(est_, target, &error)) {
    WriteSystemLog(env_, "MQTT: " + error.toStdString());
    target = {};
  }
  if (est_.Use != 1) target = {};
  target.FirstRetryMs = timing_.FirstRetryMs;
  target.LongestRetryMs = timing_.LongestRetryMs;
  target.ConnectTimeoutMs = timing_.ConnectTimeoutMs;
  client_.SetTarget(target);
  // What the broker holds of the alarms is brought up to date once connected (RepeatAlarms).
  for (int s = 1; s < kRoomSlots; ++s) alarmKey_[s] = AlarmKey(s);
}

// session_ is stored first because PublishDiscovery and PublishLive publish into it. inflightId_
// is reset so a batch left unacknowledged by the old session goes again from the head of the
// queue.
void TMqttPublisher::OnConnected(quint64 session) {
  session_ = session;
  connected_ = true;
  if (!everConnected_) {
    WriteSystemLog(env_, "MQTT: ブローカーに接続しました: " + Where());
  } else if (downLogged_) {
    WriteSystemLog(env_, "MQTT: ブローカーに再接続しました: " + Where());
  }
  everConnected_ = true;
  downLogged_ = false;
  troublesLogged_.clear();
  trouble_.clear();
  trimLogged_ = false;
  alarmsRepeated_ = false;
  PublishDiscovery(true);
  PublishLive();
  // Interval is in seconds.
  live_.start(est_.Interval * 1000);
  inflightId_ = 0;
  Kick();
}

// One line per outage, and one more for each refusal it meets: a lost connection followed by
// refusals (a password changed at the broker) names the refusal too, however often the client
// tries again.
void TMqttPublisher::LogTrouble(const std::string& what, const QString& reason, bool refusal) {
  trouble_ = reason;
  const std::string line = what + Where() + " (" + reason.toStdString() + ")";
  // The first trouble of an outage is logged. After that, only a refusal whose exact line has not
  // yet been logged gets through: a loss, then a refusal, then the same refusal again logs two
  // lines.
  if (downLogged_ && (!refusal || std::find(troublesLogged_.begin(), troublesLogged_.end(), line) !=
                                      troublesLogged_.end()))
    return;
  downLogged_ = true;
  troublesLogged_.push_back(line);
  WriteSystemLog(env_, line);
}

void TMqttPublisher::OnConnectFailed(const QString& reason, bool refused) {
  connected_ = false;
  // The batch in flight stays in the queue and is sent again after the next connection.
  inflightId_ = 0;
  live_.stop();
  LogTrouble(
      refused ? "MQTT: ブローカーが接続を拒否しました: " : "MQTT: ブローカーに接続できません: ",
      reason, refused);
}

void TMqttPublisher::OnLost(const QString& reason) {
  connected_ = false;
  inflightId_ = 0;
  live_.stop();
  LogTrouble("MQTT: ブローカーとの接続が切れました: ", reason, false);
}

void TMqttPublisher::OnBatchDone(quint64 batch) {
  // Ignores acknowledgements for older batches and for batch 0, which marks untracked publishes.
  if (batch != inflightId_ || inflightId_ == 0) return;
  inflightId_ = 0;
  if (!queue_.Acknowledge(inflight_)) {
    // The batch stays and goes again: a double rather than a loss.
    WriteSystemLog(env_, "MQTT: 送信キュー書込失敗: " + queue_.QueuePath());
    return;
  }
  emit QueueChanged();
  Kick();
}

// At most one batch is in flight. Lines that do not decode leave the queue with the rest of their
// batch. Once the queue is empty, RepeatAlarms runs, so the alarm snapshot follows any backlog.
void TMqttPublisher::Kick() {
  if (!connected_ || inflightId_ != 0) return;
  for (;;) {
    TExportQueue::TBatch batch = queue_.Peek(kBatchLines);
    if (batch.Lines == 0) {
      RepeatAlarms();
      return;
    }
    std::vector<TMqttMessage> messages;
    messages.reserve(static_cast<size_t>(batch.Lines));
    ForEachLine(batch.Text, [&](std::string_view line) {
      TMqttMessage m;
      if (DecodeMqttQueueLine(line, m)) messages.push_back(std::move(m));
    });
    if (messages.empty()) {
      // Nothing in it reads (a damaged file): it leaves the queue.
      if (!queue_.Acknowledge(batch)) return;
      continue;
    }
    inflight_ = std::move(batch);
    // Pre-increment starts ids at 1, keeping 0 for "none in flight".
    inflightId_ = ++nextBatch_;
    client_.Publish(session_, std::move(messages), inflightId_);
    return;
  }
}

void TMqttPublisher::Enqueue(const TMqttMessage& message) {
  // What the queue cannot take it holds, and writes first once it can.
  if (!queue_.Add(EncodeMqttQueueLine(message), 1)) {
    // A failing write is logged once, until a write succeeds again.
    if (!queueFailLogged_) WriteSystemLog(env_, "MQTT: 送信キュー書込失敗: " + queue_.QueuePath());
    queueFailLogged_ = true;
    return;
  }
  queueFailLogged_ = false;
  // Bounded: beyond a day's worth the oldest go (never the batch on its way).
  if (queue_.Waiting() > kQueueLimit && inflightId_ == 0) {
    const TExportQueue::TBatch old = queue_.Peek(queue_.Waiting() - kQueueLimit);
    if (queue_.Acknowledge(old) && !trimLogged_) {
      trimLogged_ = true;
      WriteSystemLog(env_, "MQTT: 送信待ちが1日分を超えたため古いものから捨てました");
    }
  }
  emit QueueChanged();
  Kick();
}

void TMqttPublisher::RecordClosed(int slot, const TRecDat& record) {
  if (est_.Use != 1 || slot < 1 || slot >= kRoomSlots) return;
  if (stores_.RoomEst[slot].Use == kUseNone) return;
  // Records are retained, so the broker keeps the latest per room; events, below, are not.
  Enqueue({MqttRoomTopic(est_, slot, "record"),
           MqttRecordJson(record, LocalOffsetMinutes(record.Time)), 1, true});
}

void TMqttPublisher::EventAdded(int slot, const TEventBase& event) {
  if (est_.Use != 1 || slot < 1 || slot >= kRoomSlots) return;
  if (stores_.RoomEst[slot].Use == kUseNone) return;
  Enqueue({MqttRoomTopic(est_, slot, "event"), MqttEventJson(event, LocalOffsetMinutes(event.Date)),
           1, false});
}

// Each raised cell adds "index:side:since;". A change in value or limit alone leaves the key
// unchanged, so AlarmsChanged does not resend it.
std::string TMqttPublisher::AlarmKey(int slot) const {
  std::string key;
  if (alarms_ == nullptr) return key;
  for (int j = 0; j < kAlarmCells; ++j) {
    const TAlarmCell& c = alarms_->Cell[slot][j];
    if (!c.Raised) continue;
    key += std::to_string(j) + ":" + std::to_string(c.Side) + ":" + std::to_string(c.Since) + ";";
  }
  return key;
}

// Runs once per connection or SetAlarmState call. It publishes directly with batch 0, bypassing
// the queue, so nothing keeps it if the connection drops.
void TMqttPublisher::RepeatAlarms() {
  if (alarmsRepeated_ || !alarmsKnown_ || !connected_) return;
  alarmsRepeated_ = true;
  const int offset = LocalOffsetMinutes(env_.Now());
  std::vector<TMqttMessage> messages;
  for (int s = 1; s < kRoomSlots; ++s) {
    if (stores_.RoomEst[s].Use == kUseNone) continue;
    messages.push_back({MqttRoomTopic(est_, s, "alarm"),
                        MqttAlarmJson(*alarms_, stores_.RoomEst, s, offset), 1, true});
  }
  if (!messages.empty()) client_.Publish(session_, std::move(messages), 0);
}

void TMqttPublisher::AlarmsChanged() {
  // Only rooms whose key differs from the last one taken get a message, and it goes through the
  // queue so it survives an outage.
  if (est_.Use != 1 || !alarmsKnown_) return;
  const TAlarmState& state = *alarms_;
  for (int s = 1; s < kRoomSlots; ++s) {
    if (stores_.RoomEst[s].Use == kUseNone) continue;
    std::string key = AlarmKey(s);
    if (key == alarmKey_[s]) continue;
    alarmKey_[s] = std::move(key);
    Enqueue({MqttRoomTopic(est_, s, "alarm"),
             MqttAlarmJson(state, stores_.RoomEst, s, LocalOffsetMinutes(env_.Now())), 1, true});
  }
}

// Live values are published directly with QoS 0 and retained; they are not queued, so none are
// kept while disconnected.
void TMqttPublisher::PublishLive() {
  if (!connected_) return;
  const TDateTime now = env_.Now();
  const int offset = LocalOffsetMinutes(now);
  std::vector<TMqttMessage> messages;
  for (int s = 1; s < kRoomSlots; ++s) {
    const TRoomEst& room = stores_.RoomEst[s];
    if (room.Use == kUseNone) continue;
    // Receiving while the room holds a fresh value (the status says so only once it has aged).
    bool fresh = false;
    // Any valid cell makes the room fresh; receiving also requires the status not to mark the room
    // lost.
    for (const TCCMData& cell : table_.Cell[s]) fresh = fresh || cell.Valid;
    messages.push_back(
        {MqttRoomTopic(est_, s, "live"),
         MqttLiveJson(table_, room, s, fresh && status_.RoomLost[s] == 0, now, offset), 0, true});
  }
  if (!messages.empty()) client_.Publish(session_, std::move(messages), 0);
}

void TMqttPublisher::UpdateDiscovery() {
  PublishDiscovery(false);
}

// With all set (on connection), the node config or its clear goes out, every current room config
// even when unchanged, and full clears for rooms without configs. Otherwise only configs whose
// payload changed are sent, plus clears for topics that disappeared, such as an item whose CCM was
// emptied.
void TMqttPublisher::PublishDiscovery(bool all) {
  if (!connected_) return;
  std::vector<TMqttMessage> out;
  if (all) {
    if (est_.Discovery == 1)
      out.push_back(MqttNodeDiscovery(est_));
    else
      out.push_back({MqttNodeDiscovery(est_).Topic, {}, 1, true});
  }
  for (int s = 1; s < kRoomSlots; ++s) {
    std::vector<TMqttMessage> now;
    if (est_.Discovery == 1) AppendRoomDiscovery(now, est_, stores_.RoomEst[s], s);
    // Full clears cover topics left by earlier runs that discovery_ does not know about.
    if (all && now.empty()) {
      // Whatever an earlier run left for a room not in use (or with discovery off) goes.
      AppendRoomClears(out, est_, s);
    } else {
      for (const TMqttMessage& old : discovery_[s]) {
        bool kept = false;
        for (const TMqttMessage& m : now) kept = kept || m.Topic == old.Topic;
        if (!kept) out.push_back({old.Topic, {}, 1, true});
      }
      for (const TMqttMessage& m : now) {
        bool same = false;
        for (const TMqttMessage& old : discovery_[s])
          same = same || (old.Topic == m.Topic && old.Payload == m.Payload);
        if (all || !same) out.push_back(m);
      }
    }
    // discovery_ keeps what the broker was last sent, for the next comparison.
    discovery_[s] = std::move(now);
  }
  if (!out.empty()) client_.Publish(session_, std::move(out), 0);
}

}  // namespace velk
