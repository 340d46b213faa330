// SPDX-License-Identifier: MIT
// The read-only web page's server: a small HTTP/1.1 server on the event loop, one request per
// connection. It holds its limits itself: a head of at most 8 KB, 10 s without progress closes a
// connection, at most 32 open connections (more wait in the listen queue) and 8 per address, the
// key on every request, and few log lines about refused requests. While every slot is held, silent
// connections give theirs to those waiting, those of addresses never seen with the key first. Long
// answers (the records of many days) are written in slices of a few milliseconds between which the
// event loop runs, at most a few at a time.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/live_value_table.h"
#include "base/app_env.h"
#include "store/stores.h"
#include "web/web_api.h"
#include "web/web_gate.h"
#include "web/web_settings.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace velk {

constexpr int kMaxWebConnections = 32;
constexpr int kMaxWebConnectionsPerAddress = 8;
constexpr int kWebIdleMs = 10'000;
// While every slot is held, a connection that has sent nothing for this long gives its slot to
// one waiting (browsers open connections ahead and keep them silent).
constexpr int kWebSilentMs = 500;
// How often the listen queue is looked at while every slot is held.
constexpr int kWebQueueLookMs = 100;
// An address that sent the right key within this long keeps its silent connections longest.
constexpr double kWebTrustedTime = 10 * kMinute;
// Work on long answers per pass of the event loop, and how many are written at a time.
constexpr int kWebSliceMs = 8;
constexpr int kMaxWebAnswersInWork = 4;

class TWebServer : public QObject {
  Q_OBJECT
 public:
  TWebServer(const TAppEnv& env, const TStores& stores, QObject* parent = nullptr);
  ~TWebServer() override;

  void SetStatusSource(const TSystemSts* status) { context_.Status = status; }
  // The active alarm lines of a room slot, shown on the pages; unset: none.
  void SetActiveAlarms(std::function<std::vector<std::string>(int)> alarms) {
    context_.ActiveAlarms = std::move(alarms);
  }
  void SetGrowthText(std::function<std::string(int)> text) {
    context_.GrowthText = std::move(text);
  }
  // For tests: a shorter idle time.
  void SetIdleTimeout(int ms) { idleMs_ = ms; }

  // Listens as the settings say (whatever Use says). False with a message for the grower, also
  // written to the log, when the address or port cannot be opened; the program goes on without.
  bool Start(const TWebEst& est, QString* message = nullptr);
  void Stop();
  bool IsListening() const;
  quint16 Port() const;
  int OpenConnections() const { return static_cast<int>(connections_.size()); }
  const QString& Key() const { return key_; }

 private:
  struct TConnection;
  void AcceptPending();
  void ReadFrom(QTcpSocket* socket);
  void Answer(TConnection& c, const TWebRequest& request);
  void Send(TConnection& c, int status, const TWebResponse& response, bool head,
            const TWebRequest* request);
  void Refuse(TConnection& c, int status, const TWebRequest* request);
  void Drop(QTcpSocket* socket);
  // Frees a slot for a waiting connection; false when none may go yet (the retry is timed).
  bool DropSilent();
  void LoadFiles();
  void WriteSlices();
  void LogRefusal(const std::string& address, const std::string& what, const TWebRequest* request);
  void LogLeftOut();

  const TAppEnv& env_;
  TWebContext context_;
  TNowStatusCache cache_;
  TWebGate gate_;
  TLogLimiter logLimiter_;
  QString key_;
  QTcpServer* server_ = nullptr;
  std::map<QTcpSocket*, std::unique_ptr<TConnection>> connections_;
  QHash<QString, QByteArray> files_;
  int idleMs_ = kWebIdleMs;
  // Connections whose long answer is being written, oldest first; the first
  // kMaxWebAnswersInWork are in work, the rest wait.
  std::vector<QTcpSocket*> writing_;
  bool slicesDue_ = false;
  QTimer* leftOutTimer_ = nullptr;
  QTimer* silentTimer_ = nullptr;
  // When each address last sent the right key.
  std::map<std::string, TDateTime> trusted_;
};

}  // namespace velk
