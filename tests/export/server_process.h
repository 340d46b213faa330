// SPDX-License-Identifier: MIT
// What the database servers of the export tests share: a free loopback port, the start of the
// server's process with its output in a log file, and waiting for an HTTP answer.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <utility>

namespace velk::test {

inline int FreeLoopbackPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// The status and body of a reply, once it finished.
inline std::pair<int, QByteArray> AwaitReply(QNetworkReply* reply) {
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  return {status, body};
}

// Starts the program with its output appended to `log` and asks `ready` every 100 ms until it
// says yes (at most 30 s).
inline bool StartServer(QProcess& proc, const QString& program, const QStringList& args,
                        const QString& log, const std::function<bool()>& ready) {
  proc.setProgram(program);
  proc.setArguments(args);
  proc.setStandardOutputFile(log, QIODevice::Append);
  proc.setStandardErrorFile(log, QIODevice::Append);
  proc.start();
  if (!proc.waitForStarted(10'000)) return false;
  for (int i = 0; i < 300; ++i) {
    if (ready()) return true;
    QTest::qWait(100);
  }
  return false;
}

}  // namespace velk::test
