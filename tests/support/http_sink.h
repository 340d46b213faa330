// SPDX-License-Identifier: MIT
// A web server on 127.0.0.1 for the tests of outgoing messages: it keeps every whole request
// (method, path, headers, body) and answers with the status it is told, or never (Hang).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <utility>

namespace velk::test {

struct THttpRequestSeen {
  QByteArray Method;
  QByteArray Path;
  QMap<QByteArray, QByteArray> Headers;  // names in lower case
  QByteArray Body;
};

class THttpSink : public QTcpServer {
 public:
  bool Hang = false;  // take the request and never answer
  int Status = 200;
  QList<THttpRequestSeen> Requests;  // every whole request, answered or not
  QList<QByteArray> Bodies;          // of the answered requests
  // When set, decides each answer instead of Status: the status and how many milliseconds the
  // answer is held back (a 2xx body counts as taken at once, as a slow server has it already).
  std::function<std::pair<int, int>(const THttpRequestSeen&)> Answer;

  THttpSink() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        auto* buffer = new QByteArray;
        connect(s, &QObject::destroyed, [buffer] { delete buffer; });
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          const int head = buffer->indexOf("\r\n\r\n");
          if (head < 0) return;
          const QRegularExpression lenRe(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
          const auto m = lenRe.match(QString::fromLatin1(buffer->left(head)));
          const int length = m.hasMatch() ? m.captured(1).toInt() : 0;
          if (buffer->size() < head + 4 + length) return;
          THttpRequestSeen r;
          const QList<QByteArray> lines = buffer->left(head).split('\n');
          const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
          r.Method = first.value(0);
          r.Path = first.value(1);
          for (qsizetype i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) {
              r.Headers.insert(lines[i].left(colon).trimmed().toLower(),
                               lines[i].mid(colon + 1).trimmed());
            }
          }
          r.Body = buffer->mid(head + 4, length);
          Requests << r;
          buffer->clear();
          if (Hang) return;  // taken, never answered
          const auto [status, holdMs] = Answer ? Answer(r) : std::pair{Status, 0};
          if (status >= 200 && status < 300) Bodies << r.Body;
          const QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) +
                                   " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          QTimer::singleShot(holdMs, s, [s, reply] {
            s->write(reply);
            s->disconnectFromHost();
          });
        });
      }
    });
  }
  QString Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
  }
};

}  // namespace velk::test
