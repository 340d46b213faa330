// SPDX-License-Identifier: MIT
// The web page's server on 127.0.0.1, driven by QNetworkAccessManager and by raw sockets.
#include "web/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <ctime>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"
#include "views/now_status.h"

namespace velk {

namespace {

// The key every server in these tests is started with.
const std::string kKey = "0123456789abcdef0123456789abcdef";

// Fetch stores header names in lower case, so lookups here use lower-case names.
struct TReply {
  int Status = 0;
  QByteArray Body;
  QHash<QByteArray, QByteArray> Headers;
};

// Resident memory of this process in kB.
long RssKb() {
  // statm holds the process size first and then the resident size, both counted in pages.
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  // Each page is counted as 4 kB.
  return resident * 4;
}

// One request on a blocking socket from a loopback address of its own (127.0.0.2 and so on, so
// that the limit per address is not what a test meets); every byte of the answer. With halfClose
// the client ends its sending right after the request, as some clients do.
std::string AskBlocking(uint16_t port, const std::string& from, const std::string& request,
                        bool halfClose = false) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  // A 30-second receive timeout ends the read loop below if the server never closes, so a thread
  // cannot hang forever.
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  // If any step fails, the answer stays empty, and every check on it then fails.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    if (halfClose) ::shutdown(fd, SHUT_WR);
    char buffer[65536];
    // Reads until the server closes, an error occurs or the timeout passes; a whole answer
    // therefore depends on the server closing the connection.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, n);
  }
  ::close(fd);
  return got;
}

// True for a whole answer with the status: as many bytes after the head as it announced.
bool WholeAnswer(const std::string& answer, int status) {
  // The body starts 4 bytes after the blank line: with the head ending at offset 96 and 146 bytes
  // in all, the body is 146 - 96 - 4 = 46 bytes, which Content-Length must announce.
  const size_t end = answer.find("\r\n\r\n");
  const size_t length = answer.find("Content-Length: ");
  if (end == std::string::npos || length == std::string::npos) return false;
  return answer.starts_with("HTTP/1.1 " + std::to_string(status) + " ") &&
         std::stoul(answer.substr(length + 16)) == answer.size() - end - 4;
}

// Runs ask(n) for n in [0, count) in threads of their own while the event loop turns.
std::vector<std::string> InThreads(int count, const std::function<std::string(int)>& ask) {
  // The vector is sized before any thread starts, so each thread writes only its own slot and no
  // lock is needed.
  std::vector<std::string> answers(static_cast<size_t>(count));
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < count; ++n) {
    threads.emplace_back([&, n] {
      answers[static_cast<size_t>(n)] = ask(n);
      ++finished;
    });
  }
  (void)QTest::qWaitFor([&] { return finished == count; }, 60000);
  for (auto& t : threads) t.join();
  return answers;
}

// The event loop's longest stretch between two 100 ms ticks, in this thread's CPU time (the time
// it worked without returning to the loop; a busy machine's pauses do not count) and in wall time.
class TTickWatch {
 public:
  // Each tick records the CPU time and wall time since the one before; a tick can only fire when
  // the loop is free, so a long gap means the thread worked that long without returning to it.
  TTickWatch() {
    // A precise timer keeps the ticks near 100 ms, so a long gap shows the loop was busy and not
    // that the timer was coarse.
    tick_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      const double cpu = ThreadCpuMs();
      longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
      // restart returns the milliseconds since the last start and starts counting again.
      longestWall_ = std::max(longestWall_, wall_.restart());
      lastCpu_ = cpu;
    });
    lastCpu_ = ThreadCpuMs();
    wall_.start();
    tick_.start(100);
  }
  double LongestCpuMs() const { return longestCpu_; }
  qint64 LongestWallMs() const { return longestWall_; }

 private:
  static double ThreadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are turned into milliseconds.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  QTimer tick_;
  QElapsedTimer wall_;
  double lastCpu_ = 0;
  double longestCpu_ = 0;
  qint64 longestWall_ = 0;
};

}  // namespace

// init builds a fresh environment, stores and server before each test slot, and cleanup drops them
// after it, so no state passes from one test to the next.
class WebServerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TWebServer> server_;
  TSystemSts status_;
  QNetworkAccessManager net_;
  // The time of the newest 5-minute record; the test clock runs 30 seconds after it.
  const TDateTime newest_ = EncodeDateTime(2020, 11, 13, 9, 0);

  QString Url(const QString& pathAndQuery) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_->Port()).arg(pathAndQuery);
  }

  // sendCustomRequest lets a test send any method, HEAD and POST included, with no body.
  TReply Fetch(const QString& pathAndQuery, const QByteArray& method = "GET",
               const QByteArray& bearer = {}) {
    QNetworkRequest request{QUrl(Url(pathAndQuery))};
    if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer);
    QNetworkReply* reply = net_.sendCustomRequest(request, method);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The wait ends after 10 seconds at most; a reply that has not finished by then has no status
    // attribute, so Status reads 0.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    TReply r;
    r.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.Body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs()) r.Headers[pair.first.toLower()] = pair.second;
    // The reply is deleted later, once the event loop turns again, not while its data is still
    // being read here.
    reply->deleteLater();
    return r;
  }

  // A status other than 200 is printed as a warning; a body that is not a JSON object gives an
  // empty object, and the field checks then fail.
  QJsonObject FetchJson(const QString& pathAndQuery) {
    const TReply r = Fetch(pathAndQuery);
    if (r.Status != 200) qWarning() << r.Status << r.Body;
    return QJsonDocument::fromJson(r.Body).object();
  }

  // Raw bytes to the server; what comes back until it closes or `ms` pass.
  QByteArray Raw(const QByteArray& bytes, int ms = 3000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server_->Port());
    // This text fails every startsWith check that follows.
    if (!socket.waitForConnected(3000)) return "no connection";
    socket.write(bytes);
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    // Polling with qWait keeps this thread's loop turning, which the server on the same thread
    // needs in order to answer; the loop ends when the server closes or `ms` pass.
    while (clock.elapsed() < ms && socket.state() == QAbstractSocket::ConnectedState) {
      QTest::qWait(10);
      got += socket.readAll();
    }
    // Takes in any bytes that arrived together with the close.
    got += socket.readAll();
    return got;
  }

  // Restarts the server on its port so that new connections take the idle time `ms`.
  bool RestartWithIdleTime(int ms) {
    // The idle time is set before Start, so the connections opened after it use the new value.
    server_->SetIdleTimeout(ms);
    TWebEst est;
    est.Port = server_->Port();
    est.Bind = "127.0.0.1";
    est.Key = kKey;
    return server_->Start(est);
  }

  void StartServer() {
    server_ = std::make_unique<TWebServer>(t_->env, *stores_);
    // The server reads its status from status_, which tests may change between requests.
    server_->SetStatusSource(&status_);
    TWebEst est;
    est.Use = 1;
    est.Port = 0;  // a free port
    est.Bind = "127.0.0.1";
    est.Key = kKey;
    QString message;
    // On a failed start, QVERIFY2 returns from this helper and marks the current test as failed.
    QVERIFY2(server_->Start(est, &message), qPrintable(message));
  }

 private slots:
  void init() {
    // The test clock starts 30 seconds after newest_, the time given to the current record in
    // Rec[0].
    t_ = std::make_unique<test::TestEnv>(newest_ + 30 * kSecond);
    EnsureFolders(t_->env);
    stores_ = std::make_unique<TStores>();
    // Every slot gets default settings first; only room 1 is then put in use, so the other rooms
    // serve as rooms not in use.
    for (int slot = 0; slot < kRoomSlots; ++slot) SetDefaultRoomEst(slot, stores_->RoomEst[slot]);
    TRoomEst& est = stores_->RoomEst[1];
    est.Use = kUseCultivating;
    est.Name = "トマト1号";
    est.Data[kAirTemperature].Dec = 1;
    est.Data[kAirTemperature].UpperLimit = 25;
    est.Data[kAirTemperature].LowerLimit = 12;
    // Two days of 5-minute records with a varying temperature, a gap and invalid cells.
    TRoomDat& dat = stores_->Dat(1);
    // Rec[0] holds the current values; its 26.04 lies above UpperLimit 25, which makes the now
    // grid mark it.
    dat.Rec[0].Time = newest_ + 30 * kSecond;
    dat.Rec[0].Item[kAirTemperature] = {1, 26.04f, 26.04f, 26.04f};
    dat.Rec[0].Item[kHumidity] = {1, 71.5f, 71.5f, 71.5f};
    // Records 1 to 576 are 5 minutes apart, with Rec[1] at newest_ and Rec[576] 575 × 5 minutes,
    // or 47 h 55 min, earlier.
    for (int k = 1; k <= 576; ++k) {
      TRecDat& r = dat.Rec[k];
      r.Time = newest_ - (k - 1) * 5 * kMinute;
      // k % 97 runs from 0 to 96, so v runs from 18 up to about 31.7 and crosses both limits.
      const float v = 18.0f + static_cast<float>(k % 97) / 7.0f;
      // Every 13th cell is invalid, so the records hold both valid and invalid cells.
      r.Item[kAirTemperature] = {static_cast<uint8_t>(k % 13 != 0), v, v + 0.3f, v - 0.3f};
      r.Item[kHumidity] = {1, 60.0f + static_cast<float>(k % 11), 80, 50};
    }
    // Rec[100] would have been at 09:00 - 99 × 5 min = 00:45 on the 13th.
    dat.Rec[100].Time = 0;  // a hole in the ring
    stores_->RoomInfo[1].LastDate = newest_;
    stores_->RoomInfo[1].StartDate = newest_ - 575 * 5 * kMinute;
    stores_->RoomEvent[1].Event[0] = {newest_ - kSecond, "灌水チューブ交換", {}};
    status_ = TSystemSts();
    status_.NetActive = 1;
    StartServer();
  }

  void cleanup() {
    // The server goes first because it holds references to the stores and the environment.
    server_.reset();
    stores_.reset();
    t_.reset();
  }

  void Statuses_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("bearer");
    QTest::addColumn<int>("status");
    const QString key = QString::fromStdString(kKey);
    QTest::newRow("rooms") << "/api/v1/rooms?key=" + key << QByteArray("GET") << QByteArray()
                           << 200;
    QTest::newRow("bearer") << QStringLiteral("/api/v1/rooms") << QByteArray("GET")
                            << QByteArray(kKey.c_str()) << 200;
    QTest::newRow("page") << "/room/1?key=" + key << QByteArray("GET") << QByteArray() << 200;
    QTest::newRow("script") << "/static/room.js?key=" + key << QByteArray("GET") << QByteArray()
                            << 200;
    QTest::newRow("dygraphs") << "/static/dygraph.min.js?key=" + key << QByteArray("GET")
                              << QByteArray() << 200;
    QTest::newRow("head") << "/api/v1/now?room=1&key=" + key << QByteArray("HEAD") << QByteArray()
                          << 200;
    QTest::newRow("no key") << QStringLiteral("/api/v1/rooms") << QByteArray("GET") << QByteArray()
                            << 401;
    QTest::newRow("wrong key") << QStringLiteral("/?key=0123456789abcdef0123456789abcdee")
                               << QByteArray("GET") << QByteArray() << 401;
    QTest::newRow("post") << "/api/v1/rooms?key=" + key << QByteArray("POST") << QByteArray()
                          << 405;
    QTest::newRow("delete") << "/api/v1/rooms?key=" + key << QByteArray("DELETE") << QByteArray()
                            << 405;
    // 9000 characters in the query make the request line too long, so the answer is 414.
    QTest::newRow("long line") << "/api/v1/rooms?key=" + key + "&x=" + QString(9000, 'a')
                               << QByteArray("GET") << QByteArray() << 414;
    // October 1 to November 1, both days counted, is 32 days, and that range is refused with 400.
    QTest::newRow("32 days") << "/api/v1/records?room=1&from=2020-10-01&to=2020-11-01&key=" + key
                             << QByteArray("GET") << QByteArray() << 400;
    QTest::newRow("no room") << "/api/v1/now?key=" + key << QByteArray("GET") << QByteArray()
                             << 400;
    // Room 2 keeps its default settings, which leave it out of use, so the answer is 404.
    QTest::newRow("room not in use")
        << "/api/v1/now?room=2&key=" + key << QByteArray("GET") << QByteArray() << 404;
    // A path that climbs out of /static is not served.
    QTest::newRow("not listed") << "/static/../web_server.h?key=" + key << QByteArray("GET")
                                << QByteArray() << 404;
  }

  void Statuses() {
    QFETCH(QString, target);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, bearer);
    QFETCH(int, status);
    const TReply r = Fetch(target, method, bearer);
    QCOMPARE(r.Status, status);
    // Inline styles for the charts' legends; scripts only from this server.
    QCOMPARE(r.Headers.value("content-security-policy"),
             QByteArray("default-src 'self'; style-src 'self' 'unsafe-inline'"));
    QCOMPARE(r.Headers.value("x-content-type-options"), QByteArray("nosniff"));
    QCOMPARE(r.Headers.value("cache-control"), QByteArray("no-store"));
    // HEAD gives no body but announces the length the GET answer would have.
    if (method == "HEAD") {
      QVERIFY(r.Body.isEmpty());
      QVERIFY(r.Headers.value("content-length").toInt() > 0);
    } else if (r.Headers.value("content-type").startsWith("text/html") && status != 200) {
      QVERIFY2(r.Body.contains("<h1>"), r.Body.constData());  // a page for a browser
    } else if (status != 200) {
      QVERIFY2(QJsonDocument::fromJson(r.Body).object().contains("error"), r.Body.constData());
    }
  }

  void PagesCarryTheKeyAndNothingFromOutside() {
    const TReply r = Fetch("/room/1?key=" + QString::fromStdString(kKey));
    QCOMPARE(r.Status, 200);
    QVERIFY(r.Body.contains("/static/room.js?key=" + QByteArray(kKey.c_str())));
    QVERIFY(!r.Body.contains("%KEY%"));
    QVERIFY(!r.Body.contains("http"));      // every address is on this server
    QVERIFY(!r.Body.contains("<script>"));  // no inline script: the policy forbids it
  }

  void TenWrongKeysLockTheAddressOutAndTheLogSaysSoOnce() {
    for (int n = 0; n < 10; ++n) {
      // The test clock does not move, so all ten failures fall within one minute.
      QCOMPARE(Fetch("/api/v1/rooms?key=wrong" + QString::number(n)).Status, 401);
    }
    QCOMPARE(Fetch("/api/v1/rooms?key=" + QString::fromStdString(kKey)).Status, 429);
    const std::string log = test::ReadFile(GetLogFilePath(t_->env, t_->env.Now()));
    size_t lines = 0;
    // Counts lines for every 4xx status; the log allows one line a minute per address, so eleven
    // refusals write only one.
    for (size_t p = log.find("Web: 4"); p != std::string::npos; p = log.find("Web: 4", p + 1)) {
      ++lines;
    }
    QCOMPARE(lines, size_t{1});
    // The line holds the path without its query, so neither the key nor the wrong guesses reach
    // the log, as the next two checks confirm.
    QVERIFY(log.find("Web: 401 127.0.0.1 GET /api/v1/rooms") != std::string::npos);
    QVERIFY(log.find(kKey) == std::string::npos);
    QVERIFY(log.find("wrong") == std::string::npos);
    // A minute later the address may try again.
    t_->clock.AdvanceSeconds(61);
    QCOMPARE(Fetch("/api/v1/rooms?key=" + QString::fromStdString(kKey)).Status, 200);
  }

  void NowEqualsTheStatusModel() {
    // RoomLost is cleared, so both the JSON and the local computation below see the room as
    // connected.
    status_.RoomLost[1] = 0;
    const QJsonObject now = FetchJson("/api/v1/now?room=1&key=" + QString::fromStdString(kKey));
    TNowStatus status;
    // The expected values come from the same stores through CalcNowStatus and FillNowGrid.
    CalcNowStatus(*stores_, 1, status);
    TNowGrid grid;
    FillNowGrid(*stores_, 1, status, grid);
    QCOMPARE(now.value("name").toString(), QStringLiteral("トマト1号"));
    const QJsonArray groups = now.value("status").toArray();
    QCOMPARE(groups.size(), kStatGroupCount);
    for (int g = 0; g < kStatGroupCount; ++g) {
      const QJsonArray values = groups[g].toArray();
      QCOMPARE(values.size(), kItemCount);
      for (int n = 0; n < kItemCount; ++n) {
        const TStatCell& cell = status.Cell[g][n];
        QCOMPARE(values[n].isNull(), !cell.Valid);
        if (cell.Valid) QCOMPARE(values[n].toDouble(), cell.Value);
      }
    }
    const QJsonArray texts = now.value("grid").toObject().value("text").toArray();
    const QJsonArray marks = now.value("grid").toObject().value("mark").toArray();
    QCOMPARE(texts.size(), kNowGridRows);
    int marked = 0;
    for (int row = 0; row < kNowGridRows; ++row) {
      for (int col = 0; col < kNowGridCols; ++col) {
        // The grid is indexed [col][row], while the JSON holds rows of columns.
        QCOMPARE(texts[row].toArray()[col].toString().toStdString(), grid.Text[col][row]);
        QCOMPARE(marks[row].toArray()[col].toInt(), grid.Mark[col][row]);
        marked += grid.Mark[col][row] != 0;
      }
    }
    QVERIFY(marked > 0);  // the fixture crosses the limits
    // Rec[0]'s 26.04 with Dec 1 shows as 26.0; the value lies above UpperLimit 25.
    QCOMPARE(texts[kNowGridFixedRows + kAirTemperature].toArray()[1].toString(),
             QStringLiteral("26.0  ↑"));
  }

  void RecordsEqualTheRing() {
    const QJsonObject json =
        FetchJson("/api/v1/records?room=1&from=2020-11-11T12:00&to=2020-11-13T09:00:01&key=" +
                  QString::fromStdString(kKey));
    const QJsonArray records = json.value("records").toArray();
    // Ring positions 1 to 541 lie in the range (09:00 back to 12:00 two days before), less the
    // hole at 100, oldest first.
    const TRoomDat& dat = stores_->Dat(1);
    std::vector<const TRecDat*> want;
    // Walking from the end of the ring down to position 1 gives the oldest record first and leaves
    // out Rec[0], the current values.
    for (int pos = kRingLast; pos >= 1; --pos) {
      const TRecDat& r = dat.Rec[pos];
      if (r.Time != 0 && r.Time >= EncodeDateTime(2020, 11, 11, 12, 0) &&
          r.Time < newest_ + kSecond) {
        want.push_back(&r);
      }
    }
    QCOMPARE(want.size(), size_t{540});
    QCOMPARE(records.size(), static_cast<qsizetype>(want.size()));
    for (size_t k = 0; k < want.size(); ++k) {
      const QJsonObject rec = records[static_cast<qsizetype>(k)].toObject();
      const QDateTime time = QDateTime::fromString(rec.value("time").toString(), Qt::ISODate);
      // Half a second is added before decoding, so a time stored just below a whole second does
      // not decode as the second before.
      const TDateParts p = DecodeDateTime(want[k]->Time + 0.5 * kSecond);
      // The JSON time carries an offset, so both sides are compared in local time.
      QCOMPARE(time.toLocalTime().date(), QDate(p.Year, p.Month, p.Day));
      QCOMPARE(time.toLocalTime().time(), QTime(p.Hour, p.Minute, p.Second));
      for (int n = 0; n < kItemCount; ++n) {
        const TItemStat& cell = want[k]->Item[n];
        const QJsonValue avg = rec.value("avg").toArray()[n];
        QCOMPARE(avg.isNull(), !cell.Valid);
        if (!cell.Valid) continue;
        // The values went through a JSON double, so they are cast back to float before being
        // compared exactly.
        QCOMPARE(static_cast<float>(avg.toDouble()), cell.Avg);
        QCOMPARE(static_cast<float>(rec.value("max").toArray()[n].toDouble()), cell.Max);
        QCOMPARE(static_cast<float>(rec.value("min").toArray()[n].toDouble()), cell.Min);
      }
    }
  }

  void CsvOpensAsUtf8() {
    const TReply r = Fetch("/api/v1/records.csv?room=1&from=2020-11-13&to=2020-11-13&key=" +
                           QString::fromStdString(kKey));
    QCOMPARE(r.Status, 200);
    QCOMPARE(r.Headers.value("content-type"), QByteArray("text/csv; charset=utf-8"));
    QVERIFY(r.Headers.value("content-disposition").contains("room1_20201113_20201113.csv"));
    // The body starts with the UTF-8 byte order mark.
    QVERIFY(r.Body.startsWith("\xEF\xBB\xBF"));
    // A stateless decoder flags any invalid UTF-8 in the rest of the body through hasError.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(r.Body.mid(3));
    QVERIFY(!utf8.hasError());
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const TDataEst& sun = stores_->RoomEst[1].Data[kSolarRadiation];
    // The first three columns are the time, then the solar radiation item named with its unit from
    // the settings, then air temperature.
    QCOMPARE(lines[0].section(',', 0, 2),
             QStringLiteral("\"日時\",\"%1(%2)\",\"気温(℃)\"")
                 .arg(QString::fromStdString(sun.Name), QString::fromStdString(sun.Unit)));
    // 00:00 to 09:00 of the 13th: 109 periods, less the hole at 00:45.
    QCOMPARE(lines.size(), 1 + 108);
    QVERIFY(lines[1].startsWith(QStringLiteral("2020-11-13 00:00,")));
    QVERIFY(lines.last().startsWith(QStringLiteral("2020-11-13 09:00,")));
  }

  void EventsAndRooms() {
    const QString key = QString::fromStdString(kKey);
    const QJsonObject events = FetchJson("/api/v1/events?room=1&key=" + key);
    QCOMPARE(events.value("events").toArray()[0].toObject().value("text").toString(),
             QStringLiteral("灌水チューブ交換"));
    const QJsonObject rooms = FetchJson("/api/v1/rooms?key=" + key);
    // Only room 1 is in use, so the list holds one room.
    QCOMPARE(rooms.value("rooms").toArray().size(), 1);
    QCOMPARE(rooms.value("rooms").toArray()[0].toObject().value("name").toString(),
             QStringLiteral("トマト1号"));
  }

  void HostileClientsAreAnsweredOrClosedAndTheLoopGoesOn() {
    // A short idle time of 400 ms makes the half-sent head below close quickly.
    QVERIFY(RestartWithIdleTime(400));
    int ticks = 0;
    QTimer tick;
    // The counter shows the loop kept turning all through the rounds.
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(100);
    // Memory is measured before the first round, so the check at the end covers both rounds.
    const long before = RssKb();
    for (int round = 0; round < 2; ++round) {
      // Bytes that do not form a request line get 400.
      QVERIFY(Raw("\x16\x03\x01garbage\r\n\r\n").startsWith("HTTP/1.1 400 "));
      // 1 MiB with no line end is taken as a request line that never ends, so the answer is 414.
      QVERIFY(Raw(QByteArray(1 << 20, 'A')).startsWith("HTTP/1.1 414 "));
      QVERIFY(Raw("GET /" + QByteArray(1 << 20, 'a') + " HTTP/1.1\r\n\r\n")
                  .startsWith("HTTP/1.1 414 "));
      // Headers that never end.
      QByteArray endless = "GET / HTTP/1.1\r\n";
      for (int n = 0; n < 2000; ++n) endless += "X-Fill: aaaaaaaaaaaaaaaa\r\n";
      // 2000 header lines of 26 bytes each run past the head limit, so the answer is 431.
      QVERIFY(Raw(endless).startsWith("HTTP/1.1 431 "));
      // A half-sent head: closed without an answer after the idle time.
      QElapsedTimer half;
      half.start();
      QCOMPARE(Raw("GET /api/v1/rooms HTTP/1.1\r\nHost: x\r\n", 5000), QByteArray());
      // Under 4000 ms shows the server closed the connection after its idle time, not after Raw's
      // own 5000 ms wait.
      QVERIFY(half.elapsed() < 4000);
      // 200 connections at once, each with a whole request: every one answered or closed.
      std::vector<std::unique_ptr<QTcpSocket>> sockets;
      for (int n = 0; n < 200; ++n) {
        auto s = std::make_unique<QTcpSocket>();
        // 25 source addresses with 8 connections each keep the per-address limit from shaping the
        // result.
        s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + n % 25)));
        s->connectToHost(QHostAddress::LocalHost, server_->Port());
        sockets.push_back(std::move(s));
      }
      const QByteArray request =
          "GET /api/v1/now?room=1&key=" + QByteArray(kKey.c_str()) + " HTTP/1.1\r\n\r\n";
      for (auto& s : sockets) {
        // The capture refers to an element of sockets, which does not grow after this point.
        connect(s.get(), &QTcpSocket::connected, [&s, request] { s->write(request); });
      }
      // Each socket must end up closed by the server, either after an answer or without one.
      QVERIFY(QTest::qWaitFor(
          [&sockets] {
            for (auto& s : sockets) {
              if (s->state() != QAbstractSocket::UnconnectedState) return false;
            }
            return true;
          },
          20000));
      int answered = 0;
      for (auto& s : sockets) answered += s->readAll().startsWith("HTTP/1.1 200 ");
      // At least 190 of the 200 connections must get a 200 answer; the others may only be closed.
      QVERIFY2(answered >= 190, qPrintable(QString::number(answered)));
      // After each round, every connection must have been let go.
      QTRY_COMPARE(server_->OpenConnections(), 0);
    }
    QVERIFY(ticks > 10);
    // Nothing piles up: a second round of everything leaves memory where it was.
    QVERIFY2(RssKb() - before < 20'000, qPrintable(QString::number(RssKb() - before)));
  }

  void AtMost32ConnectionsAreOpenAndTheRestWait() {
    QVERIFY(RestartWithIdleTime(1500));
    // 40 clients of 5 addresses that connect and say nothing hold at most 32 connections.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // 40 silent clients, 8 per address from 5 addresses, are more than the server will hold open
    // at once.
    for (int n = 0; n < 40; ++n) {
      idle.push_back(std::make_unique<QTcpSocket>());
      idle.back()->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + n % 5)));
      idle.back()->connectToHost(QHostAddress::LocalHost, server_->Port());
    }
    QTRY_COMPARE(server_->OpenConnections(), kMaxWebConnections);
    // The count is checked again after 300 ms to show it stays at the cap and does not rise.
    QTest::qWait(300);
    QCOMPARE(server_->OpenConnections(), kMaxWebConnections);
    // A real request waits in the queue and is answered once the idle ones are closed.
    const QByteArray answer =
        Raw("GET /api/v1/rooms?key=" + QByteArray(kKey.c_str()) + " HTTP/1.1\r\n\r\n", 10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.left(100).constData());
  }

  void ManyClientsOnAMonthOfRecordsKeepTheLoopTurning() {
    // 31 days of 5-minute records asked for by 100 clients at once, as JSON and as CSV.
    TRoomDat& dat = stores_->Dat(1);
    // 9000 records 5 minutes apart cover 31.25 days back from newest_.
    for (int k = 1; k <= 9000; ++k) {
      TRecDat& r = dat.Rec[k];
      r.Time = newest_ - (k - 1) * 5 * kMinute;
      for (int n = 0; n < kItemCount; ++n) r.Item[n] = {1, 20.5f, 21.5f, 19.25f};
    }
    // 31 days; from is one second past 09:00, so the first record in the range is at 09:05 on
    // October 13.
    const std::string range = "room=1&from=2020-10-13T09:00:01&to=2020-11-13T09:00:01&key=" + kKey;
    const std::string json = "GET /api/v1/records?" + range + " HTTP/1.1\r\n\r\n";
    const std::string csv = "GET /api/v1/records.csv?" + range + " HTTP/1.1\r\n\r\n";
    const uint16_t port = server_->Port();
    TTickWatch watch;
    const std::vector<std::string> answers = InThreads(100, [&](int n) {
      // 13 source addresses; odd n asks for CSV and even n for JSON.
      return AskBlocking(port, "127.0.0." + std::to_string(2 + n % 13), n % 2 ? csv : json);
    });
    for (size_t n = 0; n < answers.size(); ++n) {
      QVERIFY2(WholeAnswer(answers[n], 200), answers[n].substr(0, 200).c_str());
    }
    // Every answer whole: from the first record of the range to the last.
    QVERIFY(answers[0].find("\"time\":\"2020-10-13T09:05:00") != std::string::npos);
    QVERIFY(answers[0].find("\"time\":\"2020-11-13T09:00:00") != std::string::npos);
    QVERIFY(answers[1].find("\r\n2020-10-13 09:05,") != std::string::npos);
    // The last CSV row holds only 20.5, the Avg set above.
    QVERIFY(
        answers[1].ends_with("\r\n2020-11-13 09:00,20.5,20.5,20.5,20.5,20.5,20.5,20.5,20.5,"
                             "20.5,20.5\r\n"));
    qInfo("longest stretch without the event loop: %.0f ms of CPU, %lld ms of wall time",
          watch.LongestCpuMs(), watch.LongestWallMs());
    // The loop may be kept away at most 200 ms of this thread's CPU time; the wall time is only
    // reported, because a busy machine can stretch it.
    QVERIFY2(watch.LongestCpuMs() <= 200, qPrintable(QString::number(watch.LongestCpuMs())));
    QTRY_COMPARE(server_->OpenConnections(), 0);
  }

  void AClientThatEndsItsSendingGetsItsAnswer() {
    const uint16_t port = server_->Port();
    for (const std::string target : {"/api/v1/now?room=1", "/room/1",
                                     "/api/v1/records?room=1&from=2020-11-12&to=2020-11-13"}) {
      // The key goes after "?" or "&", depending on whether the target already has a query.
      const std::string request = "GET " + target +
                                  (target.find('?') == std::string::npos ? "?" : "&") +
                                  "key=" + kKey + " HTTP/1.1\r\nHost: pc\r\n\r\n";
      const std::vector<std::string> answers = InThreads(10, [&](int n) {
        // halfClose shuts the client's sending side after the request; the server must still send
        // a whole answer.
        return AskBlocking(port, "127.0.0." + std::to_string(2 + n), request, true);
      });
      for (const std::string& answer : answers) {
        QVERIFY2(WholeAnswer(answer, 200), (target + ": " + answer.substr(0, 100)).c_str());
      }
    }
  }

  void TheLogHoldsOnlyWhatTheServerKnows() {
    // A key may hide anywhere in a request that misses the routes: in a path with an encoded
    // "?", after "&", in the method.
    const std::string requests[] = {
        "GET /room/1%3Fkey=" + kKey,         "GET /&key=" + kKey,
        "GET /api/v1/rooms%3Fkey=" + kKey,   "GET /static/" + kKey + ".js?key=" + kKey,
        kKey + " /api/v1/rooms?key=" + kKey,
    };
    for (const std::string& line : requests) {
      // Each of these requests misses the routes, and the answer must be some 4xx.
      const QByteArray answer = Raw(QByteArray::fromStdString(line + " HTTP/1.1\r\n\r\n"));
      QVERIFY2(answer.startsWith("HTTP/1.1 4"), answer.left(60).constData());
      // With 61 seconds between requests, the once-a-minute log limit lets each one write its
      // line, and earlier failures no longer count toward a lockout.
      t_->clock.AdvanceSeconds(61);  // a log line per request
    }
    const std::string log = test::ReadFile(GetLogFilePath(t_->env, t_->env.Now()));
    // Not even the first 8 characters of the key may reach the log.
    QVERIFY2(log.find(kKey.substr(0, 8)) == std::string::npos, log.c_str());
    // A path that matches no route is logged as a fixed text, and a method that is not allowed the
    // same way, so whatever the request held there stays out of the log.
    QVERIFY2(log.find("Web: 401 127.0.0.1 GET (不明なパス)") != std::string::npos, log.c_str());
    QVERIFY2(log.find("Web: 404 127.0.0.1 GET (不明なパス)") != std::string::npos, log.c_str());
    QVERIFY2(log.find("Web: 405 127.0.0.1 (他のメソッド) /api/v1/rooms") != std::string::npos,
             log.c_str());
  }

  void RefusalsFromManyAddressesWriteAFewLinesAndACount() {
    const uint16_t port = server_->Port();
    // 30 addresses each send one request without a key.
    const std::vector<std::string> answers = InThreads(30, [port](int n) {
      return AskBlocking(port, "127.0.0." + std::to_string(2 + n),
                         "GET /api/v1/rooms HTTP/1.1\r\n\r\n");
    });
    for (const std::string& answer : answers) QVERIFY(answer.starts_with("HTTP/1.1 401 "));
    const auto lines = [this](const std::string& text) {
      const std::string log = test::ReadFile(GetLogFilePath(t_->env, t_->env.Now()));
      int count = 0;
      for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++count;
      return count;
    };
    // Only kMaxLogLinesPerInterval refusal lines are written; the rest are counted.
    QCOMPARE(lines("Web: 401 "), kMaxLogLinesPerInterval);
    // The next refusal after the minute first says how many were left out.
    t_->clock.AdvanceSeconds(61);
    QVERIFY(Raw("GET /api/v1/rooms HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 401 "));
    // The count line is written once and states 30 - kMaxLogLinesPerInterval left out; the new
    // refusal writes its own line, as the next check shows.
    QCOMPARE(lines("Web: 拒否したリクエストのうち " + std::to_string(30 - kMaxLogLinesPerInterval) +
                   " 件は記録していません"),
             1);
    QCOMPARE(lines("Web: 401 "), kMaxLogLinesPerInterval + 1);
  }

  void OneAddressCannotHoldEverySlot() {
    // The idle time of 5 s is longer than the 2.5 s allowed for the answer below, so the answer
    // cannot come from waiting out the idle connections.
    QVERIFY(RestartWithIdleTime(5000));
    // 64 idle connections of one address that come back whenever they are closed.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int n = 0; n < 64; ++n) {
      idle.push_back(std::make_unique<QTcpSocket>());
      QTcpSocket* s = idle.back().get();
      // Every socket connects again 10 ms after the server closes it, so these connections keep
      // pressing from 127.0.0.1.
      connect(s, &QTcpSocket::disconnected, s, [s, port = server_->Port()] {
        QTimer::singleShot(10, s, [s, port] { s->connectToHost(QHostAddress::LocalHost, port); });
      });
      s->connectToHost(QHostAddress::LocalHost, server_->Port());
    }
    QTest::qWait(500);
    // One address holds no more than kMaxWebConnectionsPerAddress connections at once.
    QVERIFY2(server_->OpenConnections() <= kMaxWebConnectionsPerAddress,
             qPrintable(QString::number(server_->OpenConnections())));
    // A grower's phone is answered at once, not after the idle time of the others.
    QElapsedTimer clock;
    clock.start();
    const uint16_t port = server_->Port();
    const std::vector<std::string> answers = InThreads(1, [port](int) {
      return AskBlocking(port, "127.0.0.2", "GET /api/v1/rooms?key=" + kKey + " HTTP/1.1\r\n\r\n");
    });
    QVERIFY2(WholeAnswer(answers[0], 200), answers[0].substr(0, 100).c_str());
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    // With its signal connections gone, a socket no longer connects again when it is closed.
    for (auto& s : idle) s->disconnect();
  }

  void SilentConnectionsOfManyAddressesDoNotStarveKeyedRequests_data() {
    QTest::addColumn<int>("addresses");
    QTest::newRow("4 addresses") << 4;
    QTest::newRow("16 addresses") << 16;
  }

  void SilentConnectionsOfManyAddressesDoNotStarveKeyedRequests() {
    QFETCH(int, addresses);
    // Every address holds its share of connections that say nothing and come back at once
    // whenever they are closed, as browsers' speculative connections do; the idle time is the
    // real one.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    const quint16 port = server_->Port();
    for (int a = 0; a < addresses; ++a) {
      // Each address fills its full per-address share.
      for (int n = 0; n < kMaxWebConnectionsPerAddress; ++n) {
        idle.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* s = idle.back().get();
        const QHostAddress from(QStringLiteral("127.0.0.%1").arg(2 + a));
        // abort ends any old connection first, so bind works again on the same socket.
        const auto open = [s, from, port] {
          s->abort();
          s->bind(from);
          s->connectToHost(QHostAddress::LocalHost, port);
        };
        // A zero-delay timer opens the new connection after the disconnected signal has returned,
        // not inside it.
        connect(s, &QTcpSocket::disconnected, s, [s, open] { QTimer::singleShot(0, s, open); });
        open();
      }
    }
    // The silent connections from these addresses together reach the server's total cap.
    QTRY_COMPARE(server_->OpenConnections(), kMaxWebConnections);
    // 1.5 s later, the silent connections have been closed and reopened by the loop above while
    // the requests below are sent.
    QTest::qWait(1500);
    // A phone on another address asks again and again: each answer comes well within the idle
    // time of the silent ones.
    const std::vector<std::string> answers = InThreads(1, [port](int) {
      // Each answer is recorded as "200" or "failed" with the milliseconds it took, one line per
      // request.
      std::string out;
      for (int n = 0; n < 5; ++n) {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer =
            AskBlocking(port, "127.0.0.200", "GET /api/v1/rooms?key=" + kKey + " HTTP/1.1\r\n\r\n");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        out += (WholeAnswer(answer, 200) ? "200 " : "failed ") + std::to_string(ms) + "\n";
      }
      return out;
    });
    // Reconnecting stops before the checks, so the sockets stop pressing when the test ends.
    for (auto& s : idle) s->disconnect();
    qInfo("keyed requests among %d addresses of silent connections:\n%s", addresses,
          answers[0].c_str());
    size_t at = 0;
    for (int n = 0; n < 5; ++n) {
      const size_t end = answers[0].find('\n', at);
      const std::string line = answers[0].substr(at, end - at);
      at = end + 1;
      // Each of the 5 requests must get 200 within 3000 ms.
      QVERIFY2(line.starts_with("200 ") && std::stol(line.substr(4)) < 3000, line.c_str());
    }
    // A refused connection is logged with its address.
    const std::string log = test::ReadFile(GetLogFilePath(t_->env, t_->env.Now()));
    // The text followed directly by " ," would mean a refusal logged with an empty address.
    QVERIFY2(log.find("接続数の上限 ,") == std::string::npos, log.c_str());
  }

  void APageWithoutAValidKeyIsAShortJapanesePage() {
    for (const QString& target :
         {QStringLiteral("/room/1?key=ffeeddccbbaa99887766554433221100"), QStringLiteral("/")}) {
      const TReply r = Fetch(target);
      QCOMPARE(r.Status, 401);
      QCOMPARE(r.Headers.value("content-type"), QByteArray("text/html; charset=utf-8"));
      const QString page = QString::fromUtf8(r.Body);
      // Both a wrong key and no key at all get the same HTML page.
      QVERIFY2(page.contains(QStringLiteral("キーがないか、正しくありません")), r.Body.constData());
      QVERIFY(page.contains(QStringLiteral("新しいアドレスかQRコードから開き直して")));
    }
    // The API answers in JSON as before.
    const TReply api = Fetch("/api/v1/rooms?key=ffeeddccbbaa99887766554433221100");
    QCOMPARE(api.Status, 401);
    QVERIFY(QJsonDocument::fromJson(api.Body).object().contains("error"));
  }

  void APortInUseIsSaidAndLogged() {
    TWebServer second(t_->env, *stores_);
    TWebEst est;
    est.Port = server_->Port();
    est.Bind = "127.0.0.1";
    est.Key = kKey;
    QString message;
    // A second server on the port already in use fails to start, and its message names the port.
    QVERIFY(!second.Start(est, &message));
    QVERIFY(message.contains(QString::number(est.Port)));
    QVERIFY(!second.IsListening());
    const std::string log = test::ReadFile(GetLogFilePath(t_->env, t_->env.Now()));
    QVERIFY(log.find("Web: ポート " + std::to_string(est.Port) + " を開けない") !=
            std::string::npos);
    // The first server goes on.
    QCOMPARE(Fetch("/api/v1/rooms?key=" + QString::fromStdString(kKey)).Status, 200);
  }
};

}  // namespace velk

// QTEST_MAIN creates the application and runs each private slot, calling init before it and
// cleanup after it; the moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(velk::WebServerTest)
#include "web_server_test.moc"
