// SPDX-License-Identifier: MIT
// 100 clients on loopback ask the web page's server over and over (for the status table, or for
// 31 days of records as JSON or CSV) while a 100 ms timer, standing for the acquisition tick, runs
// on the same event loop: the longest gap between two ticks, and the requests answered per
// second. The clients run in threads of their own with blocking sockets, from 13 loopback
// addresses (the server takes at most 8 connections of one address), so the event loop carries
// only the server's work.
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
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "settings/settings_files.h"
#include "web/web_server.h"
#include "web/web_time.h"

namespace velk {
namespace {

constexpr char kKey[] = "0123456789abcdef0123456789abcdef";

// One request on a new connection from 127.0.0.`from`; true when an answer came back.
bool AskOnce(uint16_t port, int from, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(from) - 1);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size());
  char buffer[65536];
  ssize_t total = 0;
  while (ok) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  return ok && total > 0;
}

double ThreadCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void BM_TickGapWithClients(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const int64_t kind = state.range(1);  // 0 the status table, 1 records as JSON, 2 as CSV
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
  // The last 31 days up to the newest record.
  const std::string range = "room=1&from=" + IsoDateTime(last - 31 + kMinute).substr(0, 16) +
                            "&to=" + IsoDateTime(last + kMinute).substr(0, 16);
  const std::string target = kind == 0   ? std::string("/api/v1/now?room=1")
                             : kind == 1 ? "/api/v1/records?" + range
                                         : "/api/v1/records.csv?" + range;
  const std::string request = "GET " + target + "&key=" + kKey + " HTTP/1.1\r\nHost: x\r\n\r\n";

  double longestGap = 0;
  double longestCpu = 0;  // the event loop thread's CPU time within one gap
  std::atomic<long> answered{0};
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < clients; ++n) {
      threads.emplace_back([&, n] {
        while (!stop) answered += AskOnce(port, 2 + n % 13, request) ? 1 : 0;
        ++finished;
      });
    }
    QElapsedTimer sinceTick;
    sinceTick.start();
    double cpuAtTick = ThreadCpuMs();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
      const double cpu = ThreadCpuMs();
      longestCpu = std::max(longestCpu, cpu - cpuAtTick);
      cpuAtTick = cpu;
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
  state.counters["longest_tick_gap_cpu_ms"] = longestCpu;
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickGapWithClients)
    ->ArgNames({"clients", "kind"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace velk
