// SPDX-License-Identifier: MIT
// The outgoing messages of the alarms and reports, kept as one file each in Sys/Notify/ until the
// server has taken them: written before the first try, rewritten with the next try after a
// failure, removed only after a confirmed delivery. A restart finds what was left and goes on.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "base/app_env.h"

namespace velk {

enum class TNotifyChannel { Mail, Webhook, Line, Ntfy };
inline constexpr int kNotifyChannelCount = 4;
// What a message carries, for the choice of channels per kind.
enum class TNotifyKind { Alarm, Report };

struct TNotifyMessage {
  QString Id;  // unique and stable: the file's name without ".msg", the mail's Message-ID
  TNotifyChannel Channel = TNotifyChannel::Webhook;
  TNotifyKind Kind = TNotifyKind::Alarm;
  QByteArray Subject;      // mail: subject; ntfy: title (UTF-8)
  QByteArray Body;         // mail, LINE, ntfy: the text; webhook: the JSON
  QByteArray Priority;     // ntfy: "high" or "default"
  QByteArray Tags;         // ntfy: "warning" and the like
  QByteArray To;           // LINE: the one receiver (user or group ID)
  QByteArray Attachment;   // mail: a PNG, or empty
  QString AttachmentName;  // its file name
  int Attempts = 0;
  qint64 NextTry = 0;   // milliseconds since the epoch (UTC)
  bool Stored = false;  // false while the folder could not take it (kept in memory meanwhile)
};

// Delay before try number n + 1 after n failures: 30 s doubling up to one hour.
qint64 NotifyRetryDelayMs(int failures, qint64 baseMs = 30000, qint64 capMs = 3600000);

class TNotifyQueue {
 public:
  // Files are written through the environment's file layer, so a failing disk can be simulated.
  TNotifyQueue(const TAppEnv& env, QString folder);
  const QString& Folder() const { return folder_; }

  // A new id, later than every one given before (also across restarts, by the time in it).
  QString NewId();
  // Writes the message to disk under its id; false when it could not be kept.
  bool Store(const TNotifyMessage& message) const;
  // Every message in the folder, oldest first; unreadable files are skipped.
  std::vector<TNotifyMessage> Load() const;
  bool Remove(const QString& id) const;
  // Keeps a message the server refused for good as "<id>.refused", out of the queue.
  bool SetAside(const QString& id) const;

 private:
  const TAppEnv& env_;
  QString folder_;
  quint32 seq_ = 0;
};

}  // namespace velk
