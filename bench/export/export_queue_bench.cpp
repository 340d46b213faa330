// SPDX-License-Identifier: MIT
// What the 5-minute closing adds for the export: the line protocol of five rooms' records with
// every item valid, appended to the queue file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/date_time.h"
#include "export/export_queue.h"
#include "export/line_protocol.h"
#include "settings/settings_files.h"

namespace velk {
namespace {

void BM_QueueClosingOfFiveRooms(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  TRoomEst rooms[kRoomSlots];
  for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, rooms[n]);
  TRecDat rec{};
  rec.Time = EncodeDateTime(2020, 11, 13, 10, 5, 0, 300);
  for (int j = 0; j < kItemCount; ++j) rec.Item[j] = {1, 20.5f + j, 21.25f + j, 19.75f + j};
  TExportQueue queue(pattern + "/Export/");
  if (!queue.Open()) std::abort();
  int64_t closings = 0;
  for (auto _ : state) {
    std::string lines;
    int64_t count = 0;
    for (int n = 1; n < kRoomSlots; ++n)
      count += AppendRecordLines(lines, "farm-pc", n, rooms[n], rec);
    if (!queue.Append(lines, count)) std::abort();
    rec.Time += 5 * kMinute;
    // A year of closings at most, as a database away for a year would leave.
    if (++closings == 105'120) {
      state.PauseTiming();
      queue.Acknowledge(queue.Peek(queue.Waiting()));
      closings = 0;
      state.ResumeTiming();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}
BENCHMARK(BM_QueueClosingOfFiveRooms)->Unit(benchmark::kMicrosecond);

// The start of a program that left a long queue: reading it counts its lines and its records.
void BM_OpenQueueOfARoomYear(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  TRecDat rec{};
  rec.Time = EncodeDateTime(2020, 11, 13, 10, 5);
  for (int j = 0; j < kItemCount; ++j) rec.Item[j] = {1, 20.5f + j, 21.25f + j, 19.75f + j};
  {
    TExportQueue queue(pattern + "/Export/");
    if (!queue.Open()) std::abort();
    std::string lines;
    int64_t count = 0;
    for (int k = 0; k < 105'120; ++k, rec.Time += 5 * kMinute) {
      count += AppendRecordLines(lines, "farm-pc", 1, room, rec);
      if (k % 1000 == 999 || k == 105'119) {
        if (!queue.Append(lines, count)) std::abort();
        lines.clear();
        count = 0;
      }
    }
  }
  for (auto _ : state) {
    TExportQueue queue(pattern + "/Export/");
    if (!queue.Open() || queue.WaitingRecords() != 105'120) std::abort();
    state.counters["lines"] = static_cast<double>(queue.Waiting());
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}
BENCHMARK(BM_OpenQueueOfARoomYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk

BENCHMARK_MAIN();
