// SPDX-License-Identifier: MIT
#include "alarms/notify_queue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

namespace velk {
namespace {

constexpr char kSuffix[] = ".msg";

QByteArray Serialize(const TNotifyMessage& m) {
  QJsonObject o;
  o.insert(QStringLiteral("channel"),
           m.Channel == TNotifyChannel::Mail ? QStringLiteral("mail") : QStringLiteral("webhook"));
  o.insert(QStringLiteral("subject"), QString::fromUtf8(m.Subject));
  o.insert(QStringLiteral("body"), QString::fromUtf8(m.Body));
  o.insert(QStringLiteral("attempts"), m.Attempts);
  o.insert(QStringLiteral("next"), static_cast<double>(m.NextTry));
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

qint64 NotifyRetryDelayMs(int failures, qint64 baseMs, qint64 capMs) {
  qint64 d = baseMs;
  for (int i = 1; i < failures && d < capMs; ++i) d *= 2;
  return std::min(d, capMs);
}

TNotifyQueue::TNotifyQueue(QString folder) : folder_(std::move(folder)) {}

bool TNotifyQueue::Enqueue(TNotifyMessage& message) {
  if (!QDir().mkpath(folder_)) return false;
  // Time and a counter in the name keep the order of adding, across restarts as well.
  const QString stamp =
      QString::number(QDateTime::currentMSecsSinceEpoch()).rightJustified(15, '0');
  for (int tries = 0; tries < 1000; ++tries) {
    const QString id = stamp + QLatin1Char('-') + QString::number(++seq_).rightJustified(6, '0') +
                       QLatin1String(kSuffix);
    if (QFile::exists(folder_ + QLatin1Char('/') + id)) continue;
    message.Id = id;
    return Rewrite(message);
  }
  return false;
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
    if (o.isEmpty()) continue;
    TNotifyMessage m;
    m.Id = name;
    m.Channel = o.value(QStringLiteral("channel")).toString() == QLatin1String("mail")
                    ? TNotifyChannel::Mail
                    : TNotifyChannel::Webhook;
    m.Subject = o.value(QStringLiteral("subject")).toString().toUtf8();
    m.Body = o.value(QStringLiteral("body")).toString().toUtf8();
    m.Attempts = o.value(QStringLiteral("attempts")).toInt();
    m.NextTry = static_cast<qint64>(o.value(QStringLiteral("next")).toDouble());
    out.push_back(std::move(m));
  }
  return out;
}

bool TNotifyQueue::Rewrite(const TNotifyMessage& message) const {
  QSaveFile f(folder_ + QLatin1Char('/') + message.Id);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(Serialize(message));
  return f.commit();
}

bool TNotifyQueue::Remove(const QString& id) const {
  return QFile::remove(folder_ + QLatin1Char('/') + id);
}

}  // namespace velk
