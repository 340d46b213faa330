// SPDX-License-Identifier: MIT
#include "alarms/notify_queue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstring>

namespace velk {
namespace {

// Each file is named "<id>.msg", and Load matches only this suffix, so a file renamed to another
// suffix (as SetAside does) drops out of the queue.
constexpr char kSuffix[] = ".msg";

// Indexed by the TNotifyChannel value, so its order must follow the enum's; Serialize and Load
// both map the channel through this table.
const char* const kChannelKeys[kNotifyChannelCount] = {"mail", "webhook", "line", "ntfy"};

// Produces the compact JSON of one queue file. Optional fields are written only when non-empty.
// Load reads an absent field as an empty string, so the message comes back the same. The id is
// left out because the file's name carries it.
QByteArray Serialize(const TNotifyMessage& m) {
  QJsonObject o;
  o.insert(QStringLiteral("channel"), QLatin1String(kChannelKeys[static_cast<int>(m.Channel)]));
  o.insert(QStringLiteral("kind"),
           m.Kind == TNotifyKind::Report ? QStringLiteral("report") : QStringLiteral("alarm"));
  o.insert(QStringLiteral("subject"), QString::fromUtf8(m.Subject));
  o.insert(QStringLiteral("body"), QString::fromUtf8(m.Body));
  if (!m.Priority.isEmpty()) o.insert(QStringLiteral("priority"), QString::fromUtf8(m.Priority));
  if (!m.Tags.isEmpty()) o.insert(QStringLiteral("tags"), QString::fromUtf8(m.Tags));
  if (!m.To.isEmpty()) o.insert(QStringLiteral("to"), QString::fromUtf8(m.To));
  if (!m.Attachment.isEmpty()) {
    // JSON strings cannot hold raw bytes, so the PNG goes in as Base64 text and Load decodes it
    // back.
    o.insert(QStringLiteral("attachment"), QString::fromLatin1(m.Attachment.toBase64()));
    o.insert(QStringLiteral("attachment_name"), m.AttachmentName);
  }
  o.insert(QStringLiteral("attempts"), m.Attempts);
  // A JSON number is a double, which holds every integer up to 2^53 exactly, so milliseconds since
  // the epoch survive the round trip unchanged.
  o.insert(QStringLiteral("next"), static_cast<double>(m.NextTry));
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

// Doubles the base once per failure after the first and stops as soon as the cap is reached, so
// the product cannot overflow. Defaults: 1 failure gives 30000, 3 give 120000, and 8 give 3840000,
// which is clipped to 3600000. Zero or negative failures give the base.
qint64 NotifyRetryDelayMs(int failures, qint64 baseMs, qint64 capMs) {
  qint64 d = baseMs;
  for (int i = 1; i < failures && d < capMs; ++i) d *= 2;
  return std::min(d, capMs);
}

TNotifyQueue::TNotifyQueue(const TAppEnv& env, QString folder)
    : env_(env), folder_(std::move(folder)) {}

QString TNotifyQueue::NewId() {
  // Time and a counter in the name keep the order of adding, across restarts as well.
  const QString stamp =
      QString::number(QDateTime::currentMSecsSinceEpoch()).rightJustified(15, '0');
  // The stamp is fixed for the call, so only the counter moves on. A name already on disk, for
  // example from an earlier run in the same millisecond, is skipped by trying the next counter
  // value.
  for (;;) {
    // Zero padding to 15 and 6 digits makes plain name order equal to adding order, which Load
    // relies on. For example, "001700000000000-000007" sorts before "001700000000000-000010".
    const QString id = stamp + QLatin1Char('-') + QString::number(++seq_).rightJustified(6, '0');
    if (!QFile::exists(folder_ + QLatin1Char('/') + id + QLatin1String(kSuffix))) return id;
  }
}

bool TNotifyQueue::Store(const TNotifyMessage& message) const {
  // The folder is created on every store, so it may be deleted while running. A failure here
  // returns false without touching the message.
  if (!QDir().mkpath(folder_)) return false;
  const QByteArray data = Serialize(message);
  return env_.ReplaceFile(
      (folder_ + QLatin1Char('/') + message.Id + QLatin1String(kSuffix)).toStdString(),
      std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

std::vector<TNotifyMessage> TNotifyQueue::Load() const {
  std::vector<TNotifyMessage> out;
  const QDir dir(folder_);
  const QStringList names =
      dir.entryList({QStringLiteral("*") + QLatin1String(kSuffix)}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // Files that are not valid JSON, or whose top level is not a non-empty object, are skipped,
    // not removed.
    if (o.isEmpty()) continue;
    TNotifyMessage m;
    m.Id = name.chopped(static_cast<int>(std::strlen(kSuffix)));
    const QString channel = o.value(QStringLiteral("channel")).toString();
    // An unknown channel string matches no entry, so the message keeps the default Webhook
    // channel.
    for (int c = 0; c < kNotifyChannelCount; ++c) {
      if (channel == QLatin1String(kChannelKeys[c])) m.Channel = static_cast<TNotifyChannel>(c);
    }
    m.Kind = o.value(QStringLiteral("kind")).toString() == QLatin1String("report")
                 ? TNotifyKind::Report
                 : TNotifyKind::Alarm;
    m.Subject = o.value(QStringLiteral("subject")).toString().toUtf8();
    m.Body = o.value(QStringLiteral("body")).toString().toUtf8();
    m.Priority = o.value(QStringLiteral("priority")).toString().toUtf8();
    m.Tags = o.value(QStringLiteral("tags")).toString().toUtf8();
    m.To = o.value(QStringLiteral("to")).toString().toUtf8();
    m.Attachment =
        QByteArray::fromBase64(o.value(QStringLiteral("attachment")).toString().toLatin1());
    m.AttachmentName = o.value(QStringLiteral("attachment_name")).toString();
    m.Attempts = o.value(QStringLiteral("attempts")).toInt();
    m.NextTry = static_cast<qint64>(o.value(QStringLiteral("next")).toDouble());
    // Everything returned here came from a file, so each message is marked as already kept on
    // disk.
    m.Stored = true;
    out.push_back(std::move(m));
  }
  return out;
}

bool TNotifyQueue::Remove(const QString& id) const {
  return QFile::remove(folder_ + QLatin1Char('/') + id + QLatin1String(kSuffix));
}

bool TNotifyQueue::SetAside(const QString& id) const {
  const QString path = folder_ + QLatin1Char('/') + id;
  // After the rename, the "*.msg" filter no longer matches the file, so Load and Remove ignore it
  // while it stays in the folder.
  return QFile::rename(path + QLatin1String(kSuffix), path + QStringLiteral(".refused"));
}

}  // namespace velk
