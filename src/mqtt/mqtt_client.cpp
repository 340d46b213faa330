// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_client.h"

#include <mosquitto.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace velk {
namespace {

// Each Poll blocks in mosquitto_loop for up to this long. Posted calls such as Publish, Start or
// Stop therefore wait at most this long before they run.
constexpr int kPollWaitMs = 20;  // the longest the worker waits on the socket between its events
// Stop waits up to this long for the broker to acknowledge "offline"; the client's destructor
// waits three times as long for the thread.
constexpr int kStopWaitMs = 1500;

// call_once makes mosquitto_lib_init run once per process, across threads, however many clients
// and tests are created.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

// The library's and the system's texts are English: the grower reads words of our own, chosen by
// the code; an unknown code is named by its number.
QString RefusalText(int code) {
  // The codes are the MQTT 3.1.1 connect return codes. Code 4 (bad user name or password) and code
  // 5 (not authorised) share one text.
  switch (code) {
    case 1:
      return QStringLiteral("MQTTのバージョンが受け付けられません");
    case 2:
      return QStringLiteral("クライアントIDが受け付けられません");
    case 3:
      return QStringLiteral("ブローカーが使用できない状態です");
    case 4:
    case 5:
      return QStringLiteral("ユーザー名かパスワードが違います");
    default:
      return QStringLiteral("接続を断られました（コード %1）").arg(code);
  }
}

QString SystemErrorText(int error) {
  switch (error) {
    case ECONNREFUSED:
      return QStringLiteral("接続を拒否されました（ブローカーが動いていないか、ポートが違います）");
    case ETIMEDOUT:
      return QStringLiteral("ブローカーが応答しません");
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
      return QStringLiteral("ブローカーのネットワークに届きません");
    case ECONNRESET:
    case EPIPE:
      return QStringLiteral("ブローカーが接続を切りました");
    case EADDRNOTAVAIL:
      return QStringLiteral("アドレスが使えません");
    case EACCES:
    case EPERM:
      return QStringLiteral("接続が許可されていません（ファイアウォールを確認してください）");
    default:
      return QStringLiteral("通信エラー（番号 %1）").arg(error);
  }
}

// MOSQ_ERR_ERRNO means the real cause is in errno, so errno is read here before any other call can
// change it.
QString ErrorText(int rc) {
  switch (rc) {
    case MOSQ_ERR_ERRNO:
      return SystemErrorText(errno);
    case MOSQ_ERR_EAI:
      return QStringLiteral("ホスト名が見つかりません");
    case MOSQ_ERR_TLS:
      return QStringLiteral("TLSの確立に失敗しました（証明書を確認してください）");
    case MOSQ_ERR_CONN_LOST:
      return QStringLiteral("接続が切れました");
    case MOSQ_ERR_NO_CONN:
      return QStringLiteral("接続していません");
    case MOSQ_ERR_CONN_REFUSED:
      return QStringLiteral("接続を拒否されました");
    case MOSQ_ERR_KEEPALIVE:
      return QStringLiteral("ブローカーからの応答が途絶えました");
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_MALFORMED_PACKET:
      return QStringLiteral("ブローカーとの通信手順が合いません");
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
      return QStringLiteral("メッセージが長すぎます");
    case MOSQ_ERR_MALFORMED_UTF8:
      return QStringLiteral("トピックに使えない文字があります");
    case MOSQ_ERR_NOMEM:
      return QStringLiteral("メモリーが足りません");
    case MOSQ_ERR_INVAL:
      return QStringLiteral("設定が正しくありません");
    case MOSQ_ERR_NOT_SUPPORTED:
      return QStringLiteral("この機能は使えません");
    default:
      return QStringLiteral("MQTTのエラー（コード %1）").arg(rc);
  }
}

}  // namespace

// Lives in the client's thread; every library call happens here.
class TMqttWorker : public QObject {
  Q_OBJECT
 public:
  // With an interval of 0, poll_ fires on every turn of the thread's event loop. Because each Poll
  // blocks briefly in the library, this does not spin, and queued calls still run between polls.
  // retry_ is single-shot and carries the backoff.
  explicit TMqttWorker(bool once) : once_(once) {
    poll_.setInterval(0);
    connect(&poll_, &QTimer::timeout, this, &TMqttWorker::Poll);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &TMqttWorker::Attempt);
  }
  ~TMqttWorker() override { EndSession(); }

  // The old session is destroyed and any pending retry cancelled before the new target is taken.
  // The backoff restarts at FirstRetryMs, and an empty host leaves the worker idle.
  void Start(const TMqttTarget& target) {
    EndSession();
    retry_.stop();
    target_ = target;
    retryMs_ = target_.FirstRetryMs;
    if (!target_.Host.empty()) Attempt();
  }

  void Publish(uint64_t session, const std::vector<TMqttMessage>& messages, uint64_t batch) {
    // Messages stamped with an old session number are dropped silently. No BatchDone follows,
    // which leaves the batch for the caller to send again.
    if (m_ == nullptr || !connected_ || session != session_) return;
    int waiting = 0;
    for (const TMqttMessage& msg : messages) {
      int mid = 0;
      const int rc =
          mosquitto_publish(m_, &mid, msg.Topic.c_str(), static_cast<int>(msg.Payload.size()),
                            msg.Payload.data(), msg.Qos, msg.Retain);
      if (rc == MOSQ_ERR_SUCCESS) {
        // Only QoS 1 and 2 messages in a non-zero batch are tracked by their message id. QoS 0
        // messages count as done once handed to the library.
        if (msg.Qos > 0 && batch != 0) {
          mids_[mid] = batch;
          ++waiting;
        }
      } else if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NOMEM) {
        // The session ends at the next poll; the batch goes again in the next one.
        return;
      } else {
        // Any other error skips just this message and reports it; the rest of the batch is still
        // published.
        emit Rejected(QString::fromStdString(msg.Topic), ErrorText(rc));
      }
    }
    if (batch == 0) return;
    // Example: batch 7 with three QoS 1 messages sets pending_[7] to 3, and the third Acked emits
    // BatchDone(7). With += the counts add up if the same batch number is published twice.
    if (waiting == 0)
      emit BatchDone(batch);
    else
      pending_[batch] += waiting;
  }

  // "offline" on the status topic, then the session ends; the thread stops after it.
  void Stop() {
    retry_.stop();
    if (m_ != nullptr && connected_ && !target_.StatusTopic.empty()) {
      int mid = 0;
      static constexpr char kOffline[] = "offline";
      // 7 is the length of "offline". It is sent with QoS 1 and retained, like the will set in
      // Attempt.
      if (mosquitto_publish(m_, &mid, target_.StatusTopic.c_str(), 7, kOffline, 1, true) ==
          MOSQ_ERR_SUCCESS) {
        offlineMid_ = mid;
        QElapsedTimer waited;
        waited.start();
        // The loop runs here directly because the thread's event loop is about to stop. It ends
        // when Acked clears offlineMid_, when the library returns an error, or after kStopWaitMs.
        while (offlineMid_ != 0 && m_ != nullptr && waited.elapsed() < kStopWaitMs) {
          if (mosquitto_loop(m_, kPollWaitMs, 1) != MOSQ_ERR_SUCCESS) break;
        }
      }
      // The disconnect is followed by one loop pass to send it. Under MQTT, a clean disconnect
      // stops the broker from publishing the will.
      mosquitto_disconnect(m_);
      mosquitto_loop(m_, 0, 1);
    }
    EndSession();
    // Quitting ends the thread's event loop, which lets the destructor's wait return.
    thread()->quit();
  }

 signals:
  void Connected(quint64 session);
  void ConnectFailed(const QString& reason, bool refused);
  void Lost(const QString& reason);
  void BatchDone(quint64 batch);
  void Rejected(const QString& topic, const QString& reason);

 private:
  // Both callbacks receive the worker as `obj`, as passed to mosquitto_new. They run inside
  // mosquitto_loop on this thread.
  static void OnConnect(struct mosquitto*, void* obj, int rc) {
    static_cast<TMqttWorker*>(obj)->Connack(rc);
  }
  static void OnPublish(struct mosquitto*, void* obj, int mid) {
    static_cast<TMqttWorker*>(obj)->Acked(mid);
  }

  void Connack(int rc) {
    // A non-zero CONNACK code is the broker refusing the connection, so it is reported with
    // `refused` set.
    if (rc != 0) {
      Fail(RefusalText(rc), true);
      return;
    }
    connectTimer_.invalidate();
    connected_ = true;
    retryMs_ = target_.FirstRetryMs;
    if (!target_.StatusTopic.empty()) {
      static constexpr char kOnline[] = "online";
      // "online" is published without a message id, so its acknowledgement is never tracked.
      mosquitto_publish(m_, nullptr, target_.StatusTopic.c_str(), 6, kOnline, 1, true);
    }
    emit Connected(session_);
    // Not inside the library's callback: Stop runs the loop and destroys the instance.
    if (once_) QTimer::singleShot(0, this, [this] { Stop(); });
  }

  void Acked(int mid) {
    if (mid == offlineMid_) offlineMid_ = 0;
    const auto it = mids_.find(mid);
    if (it == mids_.end()) return;
    const uint64_t batch = it->second;
    mids_.erase(it);
    // The batch is finished when its last tracked message is acknowledged.
    if (--pending_[batch] <= 0) {
      pending_.erase(batch);
      emit BatchDone(batch);
    }
  }

  void Attempt() {
    EndSession();
    // Clearing ended_ before the increment lets Fail act for this new attempt, and Publish calls
    // carrying the old session number are now dropped.
    ended_ = false;
    ++session_;
    // Clean session is on. An empty ClientId passes null, so the library makes up an id of its
    // own.
    m_ = mosquitto_new(target_.ClientId.empty() ? nullptr : target_.ClientId.c_str(), true, this);
    if (m_ == nullptr) {
      Fail(QStringLiteral("クライアントを作れません"), false);
      return;
    }
    mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_, &TMqttWorker::OnConnect);
    mosquitto_publish_callback_set(m_, &TMqttWorker::OnPublish);
    if (!target_.StatusTopic.empty()) {
      mosquitto_will_set(m_, target_.StatusTopic.c_str(), 7, "offline", 1, true);
    }
    if (!target_.User.empty()) {
      mosquitto_username_pw_set(m_, target_.User.c_str(),
                                target_.Password.empty() ? nullptr : target_.Password.c_str());
    }
    if (target_.Tls) {
      int rc = MOSQ_ERR_SUCCESS;
      // An empty CaFile uses the operating system's certificate store instead of a file.
      if (target_.CaFile.empty()) {
        rc = mosquitto_int_option(m_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
      } else {
        rc = mosquitto_tls_set(m_, target_.CaFile.c_str(), nullptr, nullptr, nullptr, nullptr);
      }
      if (rc != MOSQ_ERR_SUCCESS) {
        Fail(QStringLiteral("証明書ファイルを読めません"), true);
        return;
      }
    }
    // The timer starts before the asynchronous connect. Poll compares it against ConnectTimeoutMs
    // until Connack invalidates it.
    connectTimer_.start();
    const int rc =
        mosquitto_connect_async(m_, target_.Host.c_str(), target_.Port, target_.KeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
      Fail(ErrorText(rc), false);
      return;
    }
    poll_.start();
  }

  void Poll() {
    if (m_ == nullptr) {
      poll_.stop();
      return;
    }
    const int rc = mosquitto_loop(m_, kPollWaitMs, 1);
    // ended_ being set means the loop already ran a refusal through Connack and Fail, and that
    // report stands.
    if (ended_) return;  // a refusal ended the session inside the loop
    if (rc != MOSQ_ERR_SUCCESS) {
      Fail(ErrorText(rc), rc == MOSQ_ERR_CONN_REFUSED);
      return;
    }
    if (!connected_ && connectTimer_.isValid() &&
        connectTimer_.elapsed() > target_.ConnectTimeoutMs) {
      Fail(QStringLiteral("ブローカーが応答しません"), false);
    }
  }

  // The session ends; the next attempt follows after the backoff (none for a one-off test).
  void Fail(const QString& reason, bool refused) {
    // Fail acts only once per session. A refusal in Connack and the error the loop returns after
    // it would otherwise both report.
    if (ended_) return;
    ended_ = true;
    const bool was = connected_;
    // Inside the library's callback the instance is still in use: it is destroyed afterwards.
    QTimer::singleShot(0, this, [this] {
      if (ended_) EndSession();
    });
    connected_ = false;
    poll_.stop();
    if (was)
      emit Lost(reason);
    else
      emit ConnectFailed(reason, refused);
    // A one-off test does not retry. Quitting the thread lets its finished signal delete both the
    // worker and the thread.
    if (once_) {
      thread()->quit();
      return;
    }
    retry_.start(retryMs_);
    // With the defaults the waits run 1, 2, 4, 8, 16, 32 and then 60 seconds each time.
    retryMs_ = std::min(retryMs_ * 2, target_.LongestRetryMs);
  }

  // The tracked ids are cleared here. Batches still waiting for acknowledgements never get
  // BatchDone and are left for the caller to resend.
  void EndSession() {
    poll_.stop();
    if (m_ != nullptr) {
      mosquitto_destroy(m_);
      m_ = nullptr;
    }
    connected_ = false;
    connectTimer_.invalidate();
    mids_.clear();
    pending_.clear();
    offlineMid_ = 0;
  }

  const bool once_;
  TMqttTarget target_;
  struct mosquitto* m_ = nullptr;
  bool connected_ = false;
  bool ended_ = false;  // the session failed; its instance goes at the next turn of the loop
  // session_ is incremented by every attempt. Connected reports it, and Publish compares against
  // it.
  uint64_t session_ = 0;
  int retryMs_ = 1000;
  int offlineMid_ = 0;
  QElapsedTimer connectTimer_;
  QTimer poll_{this};
  QTimer retry_{this};
  // mids_ maps a message id to its batch; pending_ counts each batch's messages still waiting for
  // acknowledgement.
  std::unordered_map<int, uint64_t> mids_;
  std::unordered_map<uint64_t, int> pending_;
};

// The worker is created without a parent so that it can be moved to the thread. Its signals reach
// this object as queued calls on this object's thread.
TMqttClient::TMqttClient(QObject* parent)
    : QObject(parent), thread_(new QThread), worker_(new TMqttWorker(false)) {
  InitLibrary();
  thread_->setObjectName(QStringLiteral("mqtt"));
  worker_->moveToThread(thread_);
  connect(worker_, &TMqttWorker::Connected, this, &TMqttClient::Connected);
  connect(worker_, &TMqttWorker::ConnectFailed, this, &TMqttClient::ConnectFailed);
  connect(worker_, &TMqttWorker::Lost, this, &TMqttClient::Lost);
  connect(worker_, &TMqttWorker::BatchDone, this, &TMqttClient::BatchDone);
  connect(worker_, &TMqttWorker::Rejected, this, &TMqttClient::Rejected);
  thread_->start();
}

TMqttClient::~TMqttClient() {
  TMqttWorker* w = worker_;
  QMetaObject::invokeMethod(
      w, [w] { w->Stop(); }, Qt::QueuedConnection);
  // The worker is deleted from this thread only after its own thread has finished.
  if (thread_->wait(3 * kStopWaitMs)) {
    delete worker_;
    delete thread_;
  }
  // Otherwise the worker is stuck in a name look-up or connect: it is left to the process's end
  // rather than holding up the shut-down.
}

void TMqttClient::SetTarget(const TMqttTarget& target) {
  TMqttWorker* w = worker_;
  // The target is copied into the posted call, so the caller's object may change or go away
  // afterwards.
  QMetaObject::invokeMethod(
      w, [w, target] { w->Start(target); }, Qt::QueuedConnection);
}

void TMqttClient::Publish(uint64_t session, std::vector<TMqttMessage> messages, uint64_t batch) {
  TMqttWorker* w = worker_;
  QMetaObject::invokeMethod(
      w, [w, session, m = std::move(messages), batch] { w->Publish(session, m, batch); },
      Qt::QueuedConnection);
}

void TMqttClient::TestConnection(const TMqttTarget& target, QObject* context,
                                 std::function<void(bool ok, const QString& text)> done) {
  InitLibrary();
  auto* thread = new QThread;
  auto* worker = new TMqttWorker(true);
  worker->moveToThread(thread);
  TMqttTarget t = target;
  t.StatusTopic.clear();  // a test leaves the status alone
  // With no client id the library picks its own id, so the test does not share an id with the
  // running client's session.
  t.ClientId.clear();
  // The shared flag makes sure `done` runs at most once, whichever signal arrives.
  auto reported = std::make_shared<bool>(false);
  const auto report = [done, reported](bool ok, const QString& text) {
    if (*reported) return;
    *reported = true;
    done(ok, text);
  };
  // The slots run on `context`'s thread. If `context` is destroyed first, the connections go with
  // it and `done` is never called.
  QObject::connect(worker, &TMqttWorker::Connected, context,
                   [report] { report(true, QStringLiteral("接続できました")); });
  QObject::connect(worker, &TMqttWorker::ConnectFailed, context,
                   [report](const QString& reason, bool) {
                     report(false, QStringLiteral("接続できません：") + reason);
                   });
  QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  QMetaObject::invokeMethod(
      worker, [worker, t] { worker->Start(t); }, Qt::QueuedConnection);
}

}  // namespace velk

#include "mqtt_client.moc"
