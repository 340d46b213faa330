// SPDX-License-Identifier: MIT
// A private victoria-metrics for one test: 127.0.0.1 on a free port, its storage in a temporary
// folder, duplicates of one series and timestamp kept once (-dedup.minScrapeInterval=1ms, as the
// guide tells growers to start it). Killed and removed at the end.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "export/server_process.h"

namespace velk::test {

class TVictoriaServer {
 public:
  TVictoriaServer() : port_(FreeLoopbackPort()) {}
  ~TVictoriaServer() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.kill();
    proc_.waitForFinished(10'000);
  }
  TVictoriaServer(const TVictoriaServer&) = delete;
  TVictoriaServer& operator=(const TVictoriaServer&) = delete;

  // Starts the server and waits until it reports itself healthy (at most 30 s).
  bool Start() {
    return StartServer(
        proc_, QStringLiteral("victoria-metrics"),
        {QStringLiteral("-httpListenAddr=127.0.0.1:%1").arg(port_),
         QStringLiteral("-storageDataPath=") + dir_.path() + QStringLiteral("/data"),
         QStringLiteral("-retentionPeriod=100y"), QStringLiteral("-dedup.minScrapeInterval=1ms")},
        dir_.path() + QStringLiteral("/victoria.log"),
        [this] { return Call(QStringLiteral("/health"), {}).first == 200; });
  }

  QString WriteUrl() const { return Base() + QStringLiteral("/write?db=uecs"); }

  // Every sample of the series that match a selector, one JSON object per series (after the
  // server's buffers were flushed).
  std::vector<QJsonObject> Export(const QString& match) {
    Call(QStringLiteral("/internal/force_flush"), {});
    const auto [status, body] =
        Call(QStringLiteral("/api/v1/export"), "match[]=" + QUrl::toPercentEncoding(match));
    std::vector<QJsonObject> series;
    if (status != 200) return series;
    for (const QByteArray& line : body.split('\n'))
      if (!line.trimmed().isEmpty()) series.push_back(QJsonDocument::fromJson(line).object());
    return series;
  }

 private:
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  std::pair<int, QByteArray> Call(const QString& path, const QByteArray& form) {
    QNetworkRequest req(QUrl(Base() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QByteArrayLiteral("application/x-www-form-urlencoded"));
    req.setTransferTimeout(30'000);
    return AwaitReply(nam_.post(req, form));
  }

  QTemporaryDir dir_;
  QProcess proc_;
  QNetworkAccessManager nam_;
  int port_ = 0;
};

}  // namespace velk::test
