// SPDX-License-Identifier: MIT
// A private mosquitto for one test: a plain and a TLS listener on 127.0.0.1 on free ports, a
// user with a password (mosquitto_passwd), a certificate made with openssl, persistence in a
// temporary folder (so that a subscriber's session outlives a restart) unless left out. And a
// subscriber (mosquitto_sub) that keeps every message it is given.
#pragma once

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

namespace velk::test {

inline int FreeTcpPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

class TMosquittoBroker {
 public:
  static constexpr const char* kUser = "grower";
  static constexpr const char* kPassword = "p@ss \"w\\rd";

  // Without `persistence` a restart forgets every retained message and session.
  explicit TMosquittoBroker(bool persistence = true)
      : port_(FreeTcpPort()), tlsPort_(FreeTcpPort()) {
    const QString d = dir_.path();
    ready_ = Run(QStringLiteral("mosquitto_passwd"),
                 {QStringLiteral("-b"), QStringLiteral("-c"), d + "/passwd",
                  QString::fromLatin1(kUser), QString::fromLatin1(kPassword)}) &&
             Run(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                  QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                  d + "/key.pem", QStringLiteral("-out"), d + "/cert.pem", QStringLiteral("-days"),
                  QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                  QStringLiteral("-addext"),
                  QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1")});
    const passwd* pw = ::getpwuid(::getuid());
    QFile conf(d + "/mosquitto.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("user %1\n"
                              "allow_anonymous false\n"
                              "password_file %2/passwd\n"
                              "persistence %5\n"
                              "persistence_location %2/\n"
                              "log_dest stderr\n"
                              "listener %3 127.0.0.1\n"
                              "listener %4 127.0.0.1\n"
                              "certfile %2/cert.pem\n"
                              "keyfile %2/key.pem\n")
                   .arg(QString::fromLocal8Bit(pw != nullptr ? pw->pw_name : "root"), d)
                   .arg(port_)
                   .arg(tlsPort_)
                   .arg(persistence ? QStringLiteral("true") : QStringLiteral("false"))
                   .toUtf8());
  }
  ~TMosquittoBroker() { Kill(); }
  TMosquittoBroker(const TMosquittoBroker&) = delete;
  TMosquittoBroker& operator=(const TMosquittoBroker&) = delete;

  // Starts mosquitto and waits until it takes connections (at most 10 s).
  bool Start() {
    if (!ready_) return false;
    proc_.setProgram(QStringLiteral("mosquitto"));
    proc_.setArguments({QStringLiteral("-c"), dir_.path() + "/mosquitto.conf"});
    proc_.setStandardOutputFile(dir_.path() + "/mosquitto.log", QIODevice::Append);
    proc_.setStandardErrorFile(dir_.path() + "/mosquitto.log", QIODevice::Append);
    proc_.start();
    if (!proc_.waitForStarted(10'000)) return false;
    for (int i = 0; i < 100; ++i) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
      if (s.waitForConnected(100)) return true;
      QTest::qWait(100);
    }
    return false;
  }
  // SIGTERM: the broker saves its sessions and ends.
  void Stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    proc_.waitForFinished(10'000);
  }
  void Kill() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.kill();
    proc_.waitForFinished(10'000);
  }

  // Gives the user another password; a running broker reads it at its next start.
  bool SetPassword(const QString& password) {
    return Run(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-b"), dir_.path() + "/passwd",
                                                    QString::fromLatin1(kUser), password});
  }

  int Port() const { return port_; }
  int TlsPort() const { return tlsPort_; }
  QString CaFile() const { return dir_.path() + "/cert.pem"; }
  QString Url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(port_); }
  QString TlsUrl() const { return QStringLiteral("mqtts://127.0.0.1:%1").arg(tlsPort_); }
  QString Log() const {
    QFile f(dir_.path() + "/mosquitto.log");
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }

 private:
  static bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(60'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

  QTemporaryDir dir_;
  QProcess proc_;
  int port_;
  int tlsPort_;
  bool ready_ = false;
};

struct TReceived {
  bool Retained = false;
  int Qos = 0;
  QString Topic;
  QByteArray Payload;
};

// mosquitto_sub on every topic with QoS 1. With an `id` its session is kept by the broker
// (clean session off), so that what is published while it is away reaches it afterwards.
class TSubscriber {
 public:
  TSubscriber(const TMosquittoBroker& broker, const QString& id = {}) {
    QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("-p"), QString::number(broker.Port()),
                     QStringLiteral("-u"), QString::fromLatin1(TMosquittoBroker::kUser),
                     QStringLiteral("-P"), QString::fromLatin1(TMosquittoBroker::kPassword),
                     QStringLiteral("-q"), QStringLiteral("1"),
                     QStringLiteral("-t"), QStringLiteral("#"),
                     QStringLiteral("-F"), QStringLiteral("%r\\t%q\\t%t\\t%p")};
    if (!id.isEmpty()) args << QStringLiteral("-c") << QStringLiteral("-i") << id;
    QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] { Read(); });
    proc_.start(QStringLiteral("mosquitto_sub"), args);
    proc_.waitForStarted(10'000);
  }
  ~TSubscriber() {
    proc_.kill();
    proc_.waitForFinished(5000);
  }
  TSubscriber(const TSubscriber&) = delete;
  TSubscriber& operator=(const TSubscriber&) = delete;

  const std::vector<TReceived>& All() const { return all_; }
  // The messages of one topic in arrival order. Without `retained`, those the broker hands on
  // as they are published (not the retained copy a new subscription gets).
  std::vector<TReceived> Of(const QString& topic, bool retained = true) const {
    std::vector<TReceived> out;
    for (const TReceived& m : all_)
      if (m.Topic == topic && (retained || !m.Retained)) out.push_back(m);
    return out;
  }
  // The last message of a topic (an empty one when none came).
  TReceived Last(const QString& topic) const {
    for (auto it = all_.rbegin(); it != all_.rend(); ++it)
      if (it->Topic == topic) return *it;
    return {};
  }
  bool Has(const QString& topic) const { return !Of(topic).empty(); }
  // Waits until the subscription stands: probes are published until one comes back.
  bool WaitReady(const TMosquittoBroker& broker) {
    for (int i = 0; i < 50; ++i) {
      const QString topic = QStringLiteral("probe/%1").arg(i);
      QProcess::execute(QStringLiteral("mosquitto_pub"),
                        {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(broker.Port()), QStringLiteral("-u"),
                         QString::fromLatin1(TMosquittoBroker::kUser), QStringLiteral("-P"),
                         QString::fromLatin1(TMosquittoBroker::kPassword), QStringLiteral("-t"),
                         topic, QStringLiteral("-m"), QStringLiteral("x")});
      for (int k = 0; k < 5; ++k) {
        QTest::qWait(20);
        if (Has(topic)) return true;
      }
    }
    return false;
  }

 private:
  void Read() {
    buffer_ += proc_.readAllStandardOutput();
    for (int nl = buffer_.indexOf('\n'); nl >= 0; nl = buffer_.indexOf('\n')) {
      const QByteArray line = buffer_.left(nl);
      buffer_.remove(0, nl + 1);
      const QList<QByteArray> f = line.split('\t');
      if (f.size() < 4) continue;
      TReceived m;
      m.Retained = f[0] == "1";
      m.Qos = f[1].toInt();
      m.Topic = QString::fromUtf8(f[2]);
      m.Payload = line.mid(f[0].size() + f[1].size() + f[2].size() + 3);
      all_.push_back(std::move(m));
    }
  }

  QProcess proc_;
  QByteArray buffer_;
  std::vector<TReceived> all_;
};

}  // namespace velk::test
