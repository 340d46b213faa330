// SPDX-License-Identifier: MIT
// The outgoing messages of the alarms, kept as one file each in Sys/Notify/ until the server has
// taken them: written before the first try, rewritten with the next try after a failure, removed
// only after a confirmed delivery. A restart finds what was left and goes on.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace velk {

enum class TNotifyChannel { Mail, Webhook };

struct TNotifyMessage {
  QString Id;  // file name within the folder
  TNotifyChannel Channel = TNotifyChannel::Webhook;
  QByteArray Subject;  // mail: subject (UTF-8)
  QByteArray Body;     // mail: text; webhook: the JSON
  int Attempts = 0;
  qint64 NextTry = 0;  // milliseconds since the epoch (UTC)
};

// Delay before try number n + 1 after n failures: 30 s doubling up to one hour.
qint64 NotifyRetryDelayMs(int failures, qint64 baseMs = 30000, qint64 capMs = 3600000);

class TNotifyQueue {
 public:
  explicit TNotifyQueue(QString folder);
  const QString& Folder() const { return folder_; }

  // Writes the message to disk (synced) and gives it its id; false when it could not be kept.
  bool Enqueue(TNotifyMessage& message);
  // Every message in the folder, oldest first; unreadable files are skipped.
  std::vector<TNotifyMessage> Load() const;
  bool Rewrite(const TNotifyMessage& message) const;
  bool Remove(const QString& id) const;

 private:
  QString folder_;
  quint32 seq_ = 0;
};

}  // namespace velk
