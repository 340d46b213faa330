// SPDX-License-Identifier: MIT
#include "web/web_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "store/system_log.h"

namespace velk {

namespace {

// Debian's dygraphs, served from its own folder.
constexpr char kDygraphsFolder[] = "/usr/share/javascript/dygraphs/";

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 414:
      return "URI Too Long";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Error";
  }
}

std::string RefusalMessage(int status) {
  switch (status) {
    case 401:
      return "キーが違います";
    case 405:
      return "読み取り専用です (GET と HEAD のみ)";
    case 414:
      return "リクエストが長すぎます";
    case 429:
      return "キーの誤りが多すぎます。1分後にやり直してください";
    case 431:
      return "ヘッダーが長すぎます";
    default:
      return "リクエストを読めません";
  }
}

// What a log line says of a request: only what the server knows, never a client's text (a key
// may hide in any of it, even in a path with an encoded "?").
std::string LogRequest(const TWebRequest& request) {
  const std::string method =
      request.Method == "GET" || request.Method == "HEAD" ? request.Method : "(他のメソッド)";
  const bool known = FindStaticFile(request.Path) || IsApiPath(request.Path);
  return method + " " + (known ? request.Path : std::string("(不明なパス)"));
}

// A short page for a browser that opens a page without a valid key.
std::string RefusalPage(int status) {
  const std::string text =
      status == 429
          ? "キーの誤りが多すぎます。1分ほど待ってから開き直してください。"
          : "キーがないか、正しくありません。キーを作り直したときは、パソコンの「Webで見る」に"
            "表示される新しいアドレスかQRコードから開き直してください。";
  return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>開けません - UECS-VELK</title>\n</head>\n<body>\n<h1>このページは開けません</h1>\n"
         "<p>" +
         text + "</p>\n</body>\n</html>\n";
}

// The answer's policy: everything from this server; inline styles for the charts' legends
// (set by the chart script), never inline scripts.
constexpr char kSecurityPolicy[] = "default-src 'self'; style-src 'self' 'unsafe-inline'";

// A connection waits in the system's listen queue, not yet taken up by Qt (which stops taking
// them while every slot is held).
bool ListenQueueWaiting(const QTcpServer& server) {
  pollfd p{};
  p.fd = static_cast<int>(server.socketDescriptor());
  p.events = POLLIN;
  return p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// Records written between two looks at the clock in a slice.
constexpr size_t kRecordsPerStep = 256;

}  // namespace

struct TWebServer::TConnection {
  QTcpSocket* Socket = nullptr;
  QTimer* Idle = nullptr;
  std::string Address;
  QElapsedTimer Opened;
  bool Heard = false;  // a byte of the request has come
  bool Answered = false;
  bool Shut = false;     // our side of the connection is closed
  TWebResponse Pending;  // a long answer being written in slices
  bool Head = false;
};

TWebServer::TWebServer(const TAppEnv& env, const TStores& stores, QObject* parent)
    : QObject(parent), env_(env) {
  context_.Stores = &stores;
  // The line about left-out refusals follows the minute they belong to.
  leftOutTimer_ = new QTimer(this);
  leftOutTimer_->setSingleShot(true);
  leftOutTimer_->setInterval(static_cast<int>(kLogInterval / kSecond * 1000) + 1000);
  connect(leftOutTimer_, &QTimer::timeout, this, &TWebServer::LogLeftOut);
  silentTimer_ = new QTimer(this);
  silentTimer_->setSingleShot(true);
  connect(silentTimer_, &QTimer::timeout, this, &TWebServer::AcceptPending);
}

TWebServer::~TWebServer() {
  Stop();
}

bool TWebServer::IsListening() const {
  return server_ && server_->isListening();
}

quint16 TWebServer::Port() const {
  return server_ ? server_->serverPort() : 0;
}

void TWebServer::LoadFiles() {
  files_.clear();
  for (std::string_view name : StaticFileNames()) {
    const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const QString path = n.startsWith(QLatin1String("dygraph"))
                             ? QString::fromLatin1(kDygraphsFolder) + n
                             : QStringLiteral(":/web/") + n;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
      files_.insert(n, file.readAll());
    } else {
      WriteSystemLog(env_, "Web: ファイルがありません: " + path.toStdString());
    }
  }
}

bool TWebServer::Start(const TWebEst& est, QString* message) {
  Stop();
  key_ = QString::fromStdString(est.Key);
  gate_.SetKey(est.Key);
  LoadFiles();
  QHostAddress address(QHostAddress::Any);
  if (!est.Bind.empty() && !address.setAddress(QString::fromStdString(est.Bind))) {
    const QString text = QStringLiteral("Webページの待受アドレス %1 が正しくありません")
                             .arg(QString::fromStdString(est.Bind));
    WriteSystemLog(env_, "Web: " + text.toStdString());
    if (message) *message = text;
    return false;
  }
  server_ = new QTcpServer(this);
  if (!server_->listen(address, static_cast<quint16>(est.Port))) {
    const QString text = QStringLiteral("ポート %1 を開けないため、Webページを開始できません (%2)")
                             .arg(est.Port)
                             .arg(server_->errorString());
    WriteSystemLog(env_, "Web: " + text.toStdString());
    if (message) *message = text;
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QTcpServer::newConnection, this, &TWebServer::AcceptPending);
  WriteSystemLog(env_, "Web: ポート " + std::to_string(server_->serverPort()) + " で開始しました");
  return true;
}

void TWebServer::Stop() {
  writing_.clear();
  silentTimer_->stop();
  for (auto& entry : connections_) {
    entry.first->disconnect(this);
    entry.first->abort();
    entry.first->deleteLater();
  }
  connections_.clear();
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
  }
}

bool TWebServer::DropSilent() {
  // The oldest silent connection of an address not seen with the key, else of one seen.
  const TDateTime now = env_.Now();
  TConnection* chosen = nullptr;
  bool chosenTrusted = true;
  qint64 soonest = kWebSilentMs;
  for (const auto& entry : connections_) {
    TConnection& c = *entry.second;
    if (c.Heard || c.Answered) continue;
    const qint64 age = c.Opened.elapsed();
    if (age < kWebSilentMs) {
      soonest = std::min(soonest, kWebSilentMs - age);
      continue;
    }
    const auto seen = trusted_.find(c.Address);
    const bool trusted = seen != trusted_.end() && now < seen->second + kWebTrustedTime;
    if (chosen == nullptr || (chosenTrusted && !trusted) ||
        (chosenTrusted == trusted && c.Opened.elapsed() > chosen->Opened.elapsed())) {
      chosen = &c;
      chosenTrusted = trusted;
    }
  }
  if (chosen == nullptr) {
    if (!silentTimer_->isActive()) silentTimer_->start(static_cast<int>(soonest) + 1);
    return false;
  }
  QTcpSocket* socket = chosen->Socket;
  const auto it = connections_.find(socket);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  connections_.erase(it);
  return true;
}

void TWebServer::AcceptPending() {
  if (!server_) return;
  for (;;) {
    const bool taken = server_->hasPendingConnections();
    if (!taken && !ListenQueueWaiting(*server_)) break;
    if (static_cast<int>(connections_.size()) >= kMaxWebConnections && !DropSilent()) break;
    if (!taken) {
      // Still in the system's queue: Qt takes it up at the next turn of the loop and calls again.
      server_->resumeAccepting();
      return;
    }
    QTcpSocket* socket = server_->nextPendingConnection();
    // A client gone before it was taken has no address left: there is nothing to answer.
    if (socket->peerAddress().isNull() || socket->state() != QAbstractSocket::ConnectedState) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    const std::string address = socket->peerAddress().toString().toStdString();
    // One address never holds every slot: beyond its share its connections are closed at once.
    int same = 0;
    for (const auto& entry : connections_) same += entry.second->Address == address;
    if (same >= kMaxWebConnectionsPerAddress) {
      socket->abort();
      socket->deleteLater();
      LogRefusal(address, "接続数の上限", nullptr);
      continue;
    }
    // Qt reads no more than this ahead of us: a long request line never piles up in memory.
    socket->setReadBufferSize(2 * static_cast<qint64>(kMaxRequestHead));
    auto c = std::make_unique<TConnection>();
    c->Socket = socket;
    c->Address = address;
    c->Idle = new QTimer(socket);
    c->Idle->setSingleShot(true);
    c->Idle->setInterval(idleMs_);
    connect(c->Idle, &QTimer::timeout, this, [this, socket] { Drop(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
    // While an answer goes out, each sent piece counts as progress. Once all of it is out, only
    // our side is shut and reading resumes: the client reads the answer and closes, and bytes it
    // still sends are read and dropped, so that a close never resets a connection before the
    // answer is read.
    TConnection* conn = c.get();
    connect(socket, &QTcpSocket::bytesWritten, this, [socket, conn] {
      conn->Idle->start();
      if (conn->Answered && !conn->Pending.Writer && socket->bytesToWrite() == 0 && !conn->Shut) {
        conn->Shut = true;
        ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
        socket->setReadBufferSize(2 * static_cast<qint64>(kMaxRequestHead));
        socket->readAll();
      }
    });
    c->Idle->start();
    c->Opened.start();
    connections_[socket] = std::move(c);
    if (socket->bytesAvailable() > 0) ReadFrom(socket);
  }
  // The rest wait in the listen queue until a connection closes or a silent one may go; Qt does
  // not say that one waits while it takes none, so the queue is looked at meanwhile.
  if (static_cast<int>(connections_.size()) >= kMaxWebConnections) {
    server_->pauseAccepting();
    if (!silentTimer_->isActive()) silentTimer_->start(kWebQueueLookMs);
  }
}

void TWebServer::Drop(QTcpSocket* socket) {
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  std::erase(writing_, socket);
  connections_.erase(it);
  if (server_) {
    server_->resumeAccepting();
    if (server_->hasPendingConnections()) QTimer::singleShot(0, this, &TWebServer::AcceptPending);
  }
}

void TWebServer::ReadFrom(QTcpSocket* socket) {
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  TConnection& c = *it->second;
  if (c.Answered) {
    if (c.Shut) socket->readAll();  // one request per connection: anything after it is dropped
    return;
  }
  c.Heard = c.Heard || socket->bytesAvailable() > 0;
  // The head is looked at, not taken: while its bytes stay in the socket's buffer, shrunk to
  // their size, Qt reads nothing more. So a client that ends its sending right after the request
  // (a half-close) is not taken for gone before its answer is out.
  const QByteArray bytes = socket->peek(static_cast<qint64>(kMaxRequestHead) + 1);
  TWebRequest request;
  const THeadResult head =
      ParseRequestHead(std::string_view(bytes.constData(), bytes.size()), request);
  if (head.State == THeadState::Incomplete) return;
  c.Answered = true;
  socket->setReadBufferSize(std::max<qint64>(1, socket->bytesAvailable()));
  if (head.State == THeadState::Error) {
    Refuse(c, head.Status, nullptr);
    return;
  }
  Answer(c, request);
}

void TWebServer::Answer(TConnection& c, const TWebRequest& request) {
  const int refusal = gate_.Admit(request, c.Address, env_.Now());
  if (refusal != 0) {
    Refuse(c, refusal, &request);
    return;
  }
  if (trusted_.size() >= 256) {
    const TDateTime now = env_.Now();
    std::erase_if(trusted_, [now](const auto& e) { return e.second <= now - kWebTrustedTime; });
  }
  trusted_[c.Address] = env_.Now();
  const bool head = request.Method == "HEAD";
  TWebResponse response;
  if (const TStaticFile* file = FindStaticFile(request.Path)) {
    const QString name =
        QString::fromUtf8(file->Name.data(), static_cast<qsizetype>(file->Name.size()));
    const auto found = files_.constFind(name);
    if (found == files_.cend()) {
      response.Status = 404;
      response.ContentType = "application/json; charset=utf-8";
      response.Body = ErrorJson("ファイルがありません");
    } else {
      response.ContentType = file->ContentType;
      response.Body.assign(found->constData(), static_cast<size_t>(found->size()));
      // Pages carry the key into the addresses of their files and API calls.
      if (name.endsWith(QLatin1String(".html"))) {
        const std::string mark = "%KEY%";
        const std::string key = key_.toStdString();
        for (size_t p = response.Body.find(mark); p != std::string::npos;
             p = response.Body.find(mark, p + key.size())) {
          response.Body.replace(p, mark.size(), key);
        }
      }
    }
  } else {
    context_.Now = env_.Now();
    response = HandleApiRequest(request, context_, cache_);
  }
  if (response.Status != 200) {
    LogRefusal(c.Address, std::to_string(response.Status), &request);
  }
  if (response.Writer) {
    // Written in slices between which the loop runs; the idle time counts again once it is sent.
    c.Pending = std::move(response);
    c.Head = head;
    c.Idle->stop();
    writing_.push_back(c.Socket);
    if (!slicesDue_) {
      slicesDue_ = true;
      QTimer::singleShot(0, this, &TWebServer::WriteSlices);
    }
    return;
  }
  Send(c, response.Status, response, head, &request);
}

void TWebServer::WriteSlices() {
  slicesDue_ = false;
  QElapsedTimer spent;
  spent.start();
  while (!writing_.empty() && spent.elapsed() < kWebSliceMs) {
    for (size_t n = 0; n < writing_.size() && n < static_cast<size_t>(kMaxWebAnswersInWork);) {
      TConnection& c = *connections_.at(writing_[n]);
      if (!c.Pending.Writer->Step(kRecordsPerStep)) {
        ++n;
        continue;
      }
      writing_.erase(writing_.begin() + static_cast<std::ptrdiff_t>(n));
      TWebResponse response = std::move(c.Pending);
      c.Pending = TWebResponse();
      response.Body = std::move(response.Writer->Body());
      response.Writer.reset();
      Send(c, response.Status, response, c.Head, nullptr);
    }
  }
  if (!writing_.empty()) {
    slicesDue_ = true;
    QTimer::singleShot(0, this, &TWebServer::WriteSlices);
  }
}

void TWebServer::LogRefusal(const std::string& address, const std::string& what,
                            const TWebRequest* request) {
  LogLeftOut();
  if (!logLimiter_.Allow(address, env_.Now())) {
    if (logLimiter_.LeftOut() > 0 && !leftOutTimer_->isActive()) leftOutTimer_->start();
    return;
  }
  std::string line = "Web: " + what + " " + address;
  if (request) line += " " + LogRequest(*request);
  WriteSystemLog(env_, line);
}

void TWebServer::LogLeftOut() {
  if (const int n = logLimiter_.TakeLeftOut(env_.Now()); n > 0) {
    WriteSystemLog(env_, "Web: 拒否したリクエストのうち " + std::to_string(n) +
                             " 件は記録していません (1分に " +
                             std::to_string(kMaxLogLinesPerInterval) + " 行まで)");
  } else if (logLimiter_.LeftOut() > 0) {
    leftOutTimer_->start();
  }
}

void TWebServer::Refuse(TConnection& c, int status, const TWebRequest* request) {
  LogRefusal(c.Address, std::to_string(status), request);
  TWebResponse r;
  r.Status = status;
  // A browser that opens a page gets a page to read; the rest an error in JSON.
  const TStaticFile* file = request ? FindStaticFile(request->Path) : nullptr;
  if (file && file->Name.ends_with(".html") && (status == 401 || status == 429)) {
    r.ContentType = "text/html; charset=utf-8";
    r.Body = RefusalPage(status);
  } else {
    r.ContentType = "application/json; charset=utf-8";
    r.Body = ErrorJson(RefusalMessage(status));
  }
  Send(c, status, r, request && request->Method == "HEAD", request);
}

void TWebServer::Send(TConnection& c, int status, const TWebResponse& response, bool head,
                      const TWebRequest*) {
  QByteArray out;
  out.reserve(static_cast<qsizetype>(response.Body.size()) + 512);
  out += "HTTP/1.1 " + QByteArray::number(status) + " " + Reason(status) + "\r\n";
  out += "Content-Type: " + QByteArray::fromStdString(response.ContentType) + "\r\n";
  out += "Content-Length: " + QByteArray::number(static_cast<qulonglong>(response.Body.size())) +
         "\r\n";
  out += QByteArray("Content-Security-Policy: ") + kSecurityPolicy + "\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "Connection: close\r\n";
  if (status == 405) out += "Allow: GET, HEAD\r\n";
  if (status == 401) out += "WWW-Authenticate: Bearer\r\n";
  if (status == 429) out += "Retry-After: 60\r\n";
  if (!response.FileName.empty()) {
    out += "Content-Disposition: attachment; filename=\"" +
           QByteArray::fromStdString(response.FileName) + "\"\r\n";
  }
  out += "\r\n";
  if (!head) out.append(response.Body.data(), static_cast<qsizetype>(response.Body.size()));
  c.Idle->start();
  c.Socket->write(out);
  // The idle timer ends a client that stops reading or never closes.
}

}  // namespace velk
