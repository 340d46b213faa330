// SPDX-License-Identifier: MIT
// The daily report of five rooms with a full day each: the numbers and texts alone, the chart
// alone, and the whole message as it is handed to the notifier (chart included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "history_model.h"
#include "report/report_chart.h"
#include "report/report_text.h"
#include "report/reporter.h"
#include "settings/settings_files.h"
#include "store/record_stats.h"
#include "store/stores.h"

namespace velk {
namespace {

// Newest record at 06:00 of the report's next day, as at the report time.
const TDateTime kEnd = EncodeDateTime(2021, 6, 21, 6, 0);
const TDateTime kDay = EncodeDate(2021, 6, 20);

struct TBenchSetup {
  TStores Stores;
  FakeClock Clock{kEnd + kMinute};
  TAppEnv Env;
  std::string Folder;

  TBenchSetup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) Folder = pattern + "/";
    Env.AppFolder = Folder;
    Env.ClockSource = &Clock;
    hist::THistoryOptions options;
    options.End = kEnd;
    options.Days = 60;
    for (int slot = 1; slot <= 5; ++slot) {
      TRoomEst& room = Stores.RoomEst[slot];
      SetDefaultRoomEst(slot, room);
      room.Use = kUseCultivating;
      const hist::TRoomHistory h = hist::GenerateRoomHistory(slot, options);
      room.BeginDate = h.BeginDate;
      TRoomDat& dat = Stores.Dat(slot);
      const size_t n = std::min<size_t>(h.Records.size(), kRingLast);
      for (size_t i = 0; i < n; ++i) dat.Rec[1 + i] = h.Records[h.Records.size() - 1 - i];
      BuildDailyRecords(dat);
      TRoomEventDat& events = Stores.RoomEvent[slot];
      for (size_t i = 0; i < h.Events.size() && i < kEventCount; ++i) {
        events.Event[i] = h.Events[h.Events.size() - 1 - i];
      }
    }
  }
  ~TBenchSetup() {
    std::error_code ec;
    if (!Folder.empty()) std::filesystem::remove_all(Folder, ec);
  }
};

TBenchSetup& Setup() {
  static TBenchSetup setup;
  return setup;
}

void BM_ReportTexts(benchmark::State& state) {
  TBenchSetup& s = Setup();
  for (auto _ : state) {
    const TDailyReport report = BuildDailyReport(s.Stores, kDay, 10.0);
    benchmark::DoNotOptimize(ReportMailText(s.Stores, report));
    benchmark::DoNotOptimize(ReportShortText(s.Stores, report, kReportShortBytes));
  }
}
BENCHMARK(BM_ReportTexts)->Unit(benchmark::kMillisecond);

void BM_ReportChart(benchmark::State& state) {
  TBenchSetup& s = Setup();
  const TDailyReport report = BuildDailyReport(s.Stores, kDay, 10.0);
  QByteArray png;
  for (auto _ : state) benchmark::DoNotOptimize(png = ReportChartPng(s.Stores, report));
  state.counters["png_KiB"] = png.size() / 1024.0;
}
BENCHMARK(BM_ReportChart)->Unit(benchmark::kMillisecond);

// Everything the notifier is handed, the site file's forecast settings read as well.
void BM_ReportMessageFiveRooms(benchmark::State& state) {
  TBenchSetup& s = Setup();
  TReporter reporter(s.Env, s.Stores);
  for (auto _ : state) benchmark::DoNotOptimize(reporter.BuildMessage(kDay));
}
BENCHMARK(BM_ReportMessageFiveRooms)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk
