// SPDX-License-Identifier: MIT
// Sends one mail at a time through libcurl's SMTP in a thread of its own. It talks to the rest
// only by queued signals, so a slow or hanging server never holds up the event loop.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace velk {

// The result of one try: sent, failed for now (tried again later), or refused for good.
enum class TSendResult { Sent = 0, Failed = 1, Refused = 2 };

struct TMailJob {
  QString Id;
  std::string Url;  // smtp://host:587 or smtps://host:465
  std::string User;
  std::string Password;
  std::string From;
  std::vector<std::string> To;
  std::string Message;  // the whole message, CR LF
  long TimeoutMs = 60000;
};

// A password only ever goes over an encrypted connection: smtps://, or STARTTLS required. A user
// or password inside the URL counts as one.
bool MailNeedsTls(const TMailJob& job);
// The connection is sure to be encrypted when the transfer succeeds: smtps://, or TLS required.
bool MailUsesTls(const TMailJob& job);

class TMailWorker : public QObject {
  Q_OBJECT
 public:
  // Runs in the worker thread.
  void Send(const TMailJob& job);
  // Any thread: a running transfer gives up at once, and no later one starts.
  void Abort();

 signals:
  // `result` is a TSendResult; `error` a Japanese sentence that names no password and no address.
  void Done(const QString& id, int result, const QString& error);

 private:
  std::atomic<bool> abort_{false};
  std::mutex multiLock_;
  void* multi_ = nullptr;  // the running transfer's multi handle (CURLM)
};

// The worker with its thread; stopping aborts a running transfer and waits for the thread.
class TMailThread {
 public:
  TMailThread();
  ~TMailThread();
  TMailThread(const TMailThread&) = delete;
  TMailThread& operator=(const TMailThread&) = delete;
  TMailWorker* Worker() { return worker_; }
  // Queues the job to the worker thread.
  void Post(TMailJob job);

 private:
  QThread thread_;
  TMailWorker* worker_;
};

}  // namespace velk
