// SPDX-License-Identifier: MIT
// 100 clients on loopback ask the web page's server for the status table over and over while a
// 100 ms timer, standing for the acquisition tick, runs on the same event loop: the longest gap
// between two ticks, and the requests answered per second. The clients run in threads of their
// own with blocking sockets, so the event loop carries only the server's work.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "settings/settings_files.h"
#include "web/web_server.h"

namespace velk {
namespace {

constexpr char kKey[] = "0123456789abcdef0123456789abcdef";

// One request on a new connection; true when an answer came back.
bool AskOnce(uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size());
  char buffer[16384];
  ssize_t total = 0;
  while (ok) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  return ok && total > 0;
}

void BM_TickGapWithClients(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  SystemClock clock;
  TAppEnv env;
  env.ClockSource = &clock;
  env.AppFolder = "/nonexistent-velk-bench/";  // log lines go nowhere
  auto stores = std::make_unique<TStores>();
  for (int slot = 0; slot < kRoomSlots; ++slot) SetDefaultRoomEst(slot, stores->RoomEst[slot]);
  stores->RoomEst[1].Use = kUseCultivating;
  const TDateTime last = clock.Now();
  TRoomDat& dat = stores->Dat(1);
  for (int k = 0; k < kRingSize; ++k) {
    dat.Rec[k].Time = k == 0 ? last : last - k * 5 * kMinute;
    for (int n = 0; n < kItemCount; ++n) dat.Rec[k].Item[n] = {1, 20.5f, 21, 20};
  }
  stores->RoomInfo[1].LastDate = last;
  stores->RoomInfo[1].StartDate = dat.Rec[kRingLast].Time;
  TWebServer server(env, *stores);
  TWebEst est;
  est.Port = 0;
  est.Bind = "127.0.0.1";
  est.Key = kKey;
  if (!server.Start(est)) {
    state.SkipWithError("no server");
    return;
  }
  const uint16_t port = server.Port();
  const std::string request =
      std::string("GET /api/v1/now?room=1&key=") + kKey + " HTTP/1.1\r\nHost: x\r\n\r\n";

  double longestGap = 0;
  std::atomic<long> answered{0};
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < clients; ++n) {
      threads.emplace_back([&] {
        while (!stop) answered += AskOnce(port, request) ? 1 : 0;
        ++finished;
      });
    }
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    tick.start(100);
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    stop = true;
    // The server answers the last requests while the clients finish.
    while (finished < clients) {
      QEventLoop drain;
      QTimer::singleShot(10, &drain, &QEventLoop::quit);
      drain.exec();
    }
    for (auto& t : threads) t.join();
  }
  state.counters["longest_tick_gap_ms"] = longestGap;
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickGapWithClients)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace velk
