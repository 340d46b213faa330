// SPDX-License-Identifier: MIT
// A private influxd for one test: every address on 127.0.0.1 with free ports, its meta, data and
// WAL folders in a temporary folder, reporting off. Killed and removed at the end.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "export/server_process.h"

namespace velk::test {

// The destructor's Kill runs before any member is destroyed. dir_, declared first, is destroyed
// last, so influxd is stopped before its folders are removed.
class TInfluxServer {
 public:
  // Only writes the config; Start runs influxd.
  TInfluxServer() {
    httpPort_ = FreeLoopbackPort();
    rpcPort_ = FreeLoopbackPort();
    const QString d = dir_.path();
    QFile conf(d + QStringLiteral("/influxdb.conf"));
    conf.open(QIODevice::WriteOnly);
    // Each .arg fills the lowest remaining placeholder. The calls therefore give rpcPort_ to %1,
    // the folder to all three %2, and httpPort_ to %3.
    conf.write(QStringLiteral("reporting-disabled = true\n"
                              "bind-address = \"127.0.0.1:%1\"\n"
                              "[meta]\n  dir = \"%2/meta\"\n"
                              "[data]\n  dir = \"%2/data\"\n  wal-dir = \"%2/wal\"\n"
                              "  query-log-enabled = false\n"
                              "[http]\n  enabled = true\n  bind-address = \"127.0.0.1:%3\"\n"
                              "  log-enabled = false\n"
                              "[monitor]\n  store-enabled = false\n"
                              "[continuous_queries]\n  enabled = false\n"
                              "[subscriber]\n  enabled = false\n")
                   .arg(rpcPort_)
                   .arg(d)
                   .arg(httpPort_)
                   .toUtf8());
    conf.close();
  }
  ~TInfluxServer() { Kill(); }
  TInfluxServer(const TInfluxServer&) = delete;
  TInfluxServer& operator=(const TInfluxServer&) = delete;

  // Starts influxd and waits until it answers a ping (at most 30 s).
  bool Start() {
    // The server is ready once /ping answers 204.
    return StartServer(proc_, QStringLiteral("influxd"),
                       {QStringLiteral("-config"), dir_.path() + QStringLiteral("/influxdb.conf")},
                       dir_.path() + QStringLiteral("/influxd.log"),
                       [this] { return Get(QStringLiteral("/ping"), {}).first == 204; });
  }
  // SIGKILL, as a power cut or a crash would stop it.
  void Kill() {
    // Returns early when there was never a start or the process already ended, so calling Kill
    // after Kill, or destroying the object after a failed Start, does nothing.
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.kill();
    proc_.waitForFinished(10'000);
  }

  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(httpPort_); }
  QString WriteUrl(const QString& db) const { return Base() + QStringLiteral("/write?db=") + db; }

  // Sends q, and db when given, as a form. It returns false on a status other than 200 or when the
  // first result carries "error"; `result` is written only on success.
  bool Query(const QString& q, QJsonObject* result = nullptr, const QString& db = {}) {
    QByteArray form = "q=" + QUrl::toPercentEncoding(q);
    if (!db.isEmpty()) form += "&db=" + QUrl::toPercentEncoding(db);
    const auto [status, body] = Post(QStringLiteral("/query"), form);
    if (status != 200) return false;
    // Only the first statement's result is read.
    const QJsonObject r = QJsonDocument::fromJson(body)
                              .object()[QStringLiteral("results")]
                              .toArray()
                              .at(0)
                              .toObject();
    if (r.contains(QStringLiteral("error"))) return false;
    if (result != nullptr) *result = r;
    return true;
  }
  // The values of the first series of a query: one array per row.
  QJsonArray Rows(const QString& db, const QString& q) {
    QJsonObject r;
    if (!Query(q, &r, db)) return {};
    // An empty array comes back when the query fails or finds no series.
    return r[QStringLiteral("series")]
        .toArray()
        .at(0)
        .toObject()[QStringLiteral("values")]
        .toArray();
  }

 private:
  std::pair<int, QByteArray> Get(const QString& path, const QUrlQuery& q) {
    QUrl url(Base() + path);
    url.setQuery(q);
    QNetworkRequest req(url);
    // Short limit for the readiness ping; queries in Post get 60 s.
    req.setTransferTimeout(5000);
    return AwaitReply(nam_.get(req));
  }
  std::pair<int, QByteArray> Post(const QString& path, const QByteArray& form) {
    QNetworkRequest req(QUrl(Base() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QByteArrayLiteral("application/x-www-form-urlencoded"));
    req.setTransferTimeout(60'000);
    return AwaitReply(nam_.post(req, form));
  }

  QTemporaryDir dir_;
  QProcess proc_;
  QNetworkAccessManager nam_;
  int httpPort_ = 0;
  int rpcPort_ = 0;
};

}  // namespace velk::test
