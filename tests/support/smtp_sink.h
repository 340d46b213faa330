// SPDX-License-Identifier: MIT
// Debian's aiosmtpd on 127.0.0.1 for a test: each mail it takes lands as a file in a Maildir.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

namespace velk::test {

class SmtpSink {
 public:
  explicit SmtpSink(QString mailDir) : mailDir_(std::move(mailDir)) {}
  ~SmtpSink() { Stop(); }

  // On a free port; false when the server does not answer within about ten seconds.
  bool Start() {
    {
      QTcpServer probe;
      if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
      port_ = probe.serverPort();
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                     QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port_),
                     QStringLiteral("-c"), QStringLiteral("aiosmtpd.handlers.Mailbox"), mailDir_});
    for (int i = 0; i < 100 && process_->state() != QProcess::NotRunning; ++i) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port_);
      if (s.waitForConnected(100)) return true;
      QTest::qWait(50);
    }
    return false;
  }
  void Stop() {
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
  }
  quint16 Port() const { return port_; }
  // The paths of the mails received so far.
  QStringList MailFiles() const {
    const QDir dir(mailDir_ + QStringLiteral("/new"));
    QStringList out;
    for (const QString& name : dir.entryList(QDir::Files)) out << dir.filePath(name);
    return out;
  }

 private:
  QString mailDir_;
  quint16 port_ = 0;
  std::unique_ptr<QProcess> process_;
};

}  // namespace velk::test
