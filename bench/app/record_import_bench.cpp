// SPDX-License-Identifier: MIT
// The import of a year's record CSV file (as the demo generator writes it, about 105,000 lines)
// with and without the progress dialog, and "ShowData" of the data check view over a full ring
// until its first rows are painted. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/process_form.h"
#include "app/record_import.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "history_model.h"
#include "settings/settings_files.h"
#include "store/data_form.h"
#include "store/record_csv.h"
#include "store/system_log.h"

namespace velk {
namespace {

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    env.AppFolder = pattern + "/";
    env.ClockSource = &clock;
    if (!EnsureFolders(env)) std::abort();
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(env.AppFolder, ec);
  }
  // Room1.csv of a year's demo history, cultivation begun a year ago.
  std::string YearFile() {
    hist::THistoryOptions options;
    options.End = hist::FloorToPeriod(EncodeDateTime(2021, 3, 1, 12, 0, 0));
    hist::TRoomHistory history = hist::GenerateRoomHistory(1, options);
    history.BeginDate = options.End - 365;
    TRoomEst room;
    SetDefaultRoomEst(1, room);
    room.Use = kUseCultivating;
    room.BeginDate = history.BeginDate;
    if (!hist::WriteRoomHistory(env, 1, history, &room).Ok) std::abort();
    return GetRecordCsvPath(env, 1);
  }
  FakeClock clock{EncodeDateTime(2021, 3, 1, 12, 0, 0)};
  TAppEnv env;
};

void BM_ImportYearFile(benchmark::State& state, bool withGauge) {
  Folder folder;
  const std::string path = folder.YearFile();
  auto stores = std::make_unique<TStores>();
  TProcessForm process(nullptr);
  if (withGauge) process.show();
  const TImportProgress gauge = [&process](float fraction) {
    process.SetProgress(fraction);
    QCoreApplication::processEvents();
  };
  for (auto _ : state) {
    const TImportResult r =
        ImportRecordCsv(*stores, folder.env, path, withGauge ? gauge : TImportProgress());
    if (!r.Summarized) state.SkipWithError("nothing imported");
  }
  state.counters["lines"] = static_cast<double>(stores->RoomInfo[0].RecCount);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK_CAPTURE(BM_ImportYearFile, core, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportYearFile, with_gauge, true)->Unit(benchmark::kMillisecond);

// Files chosen by accident: one 50 MB record line of memo fields, and ten million short record
// lines in time order (the first 105,119 kept, the rest dropped).
void BM_ImportAccidentalFile(benchmark::State& state, bool oneLongLine) {
  Folder folder;
  std::string text;
  if (oneLongLine) {
    text = "2020/11/13 09:05,1,1,1" + std::string(27, ',');
    text.reserve(50u << 20);
    while (text.size() < (50u << 20)) text += ",memo";
  } else {
    text.reserve(10'000'000u * 18);
    const TDateTime first = EncodeDate(2000, 1, 1);
    for (int i = 0; i < 10'000'000; ++i) {
      const TDateParts p = DecodeDateTime(first + i * (5.0 / 1440));
      text += std::to_string(p.Year) + '/' + std::to_string(p.Month) + '/' + std::to_string(p.Day) +
              ' ' + std::to_string(p.Hour) + ':' + std::to_string(p.Minute) + ",1\r\n";
    }
  }
  const std::string path = folder.env.AppFolder + "accident.csv";
  if (!WriteWholeFile(path, text)) std::abort();
  std::string().swap(text);
  auto stores = std::make_unique<TStores>();
  for (auto _ : state) {
    const TImportResult r = ImportRecordCsv(*stores, folder.env, path);
    if (!r.Summarized) state.SkipWithError("nothing imported");
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK_CAPTURE(BM_ImportAccidentalFile, one_50MB_line, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportAccidentalFile, ten_million_lines, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Peak resident memory added by a call, from the kernel's high-water mark reset before it.
int64_t StatusKb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t kb = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, n) == 0) kb = std::atoll(line + n);
  }
  std::fclose(f);
  return kb;
}
void ResetPeakMemory() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Files up to the size cap that are no record files, as the window reads them (gauge included):
// refused or read within bounded time and memory. "peak_MB" is the resident memory the import
// added at its peak.
enum class THostile {
  SingleLine200MB,
  ByteB1150MB,
  MemoB1AtCap,
  LineBreaksAtCap,
  ShortLinesAtCap,
  TimeLinesAtCap,
  DistinctRecordsAtCap,
  Utf16AtCap,
  YearFile
};
void BM_ImportHostileFile(benchmark::State& state, THostile kind) {
  Folder folder;
  std::string path = folder.env.AppFolder + "hostile.csv";
  if (kind == THostile::YearFile) {
    path = folder.YearFile();
  } else {
    std::string text;
    switch (kind) {
      case THostile::SingleLine200MB:
        text.assign(200'000'000, 'x');
        break;
      case THostile::ByteB1150MB:
        text.assign(150'000'000, '\xB1');
        break;
      case THostile::MemoB1AtCap:  // one record whose memo runs to the cap
        text = "2020/11/13 09:05,1,1,1" + std::string(28, ',');
        text.resize(kMaxImportFileBytes, '\xB1');
        break;
      case THostile::LineBreaksAtCap:
        text.assign(kMaxImportFileBytes, '\n');
        break;
      case THostile::ShortLinesAtCap:  // a name line, then a hundred million lines of one digit
        text.reserve(kMaxImportFileBytes);
        text = ",\r\n";
        while (text.size() + 2 <= kMaxImportFileBytes) text += "1\n";
        break;
      case THostile::TimeLinesAtCap:  // forty million copies of a record line of a time alone
        text.reserve(kMaxImportFileBytes);
        text = ",\r\n";
        while (text.size() + 5 <= kMaxImportFileBytes) text += "1:00\n";
        break;
      case THostile::DistinctRecordsAtCap: {  // the shortest valid records, each unlike the last
        text.reserve(kMaxImportFileBytes);
        text = ",\r\n";
        for (int i = 0;; ++i) {
          const int minute = i % 1440;
          const std::string line = std::to_string(minute / 60) + ":" +
                                   std::to_string(minute % 60 / 10) + std::to_string(minute % 10) +
                                   ",1\n";
          if (text.size() + line.size() > kMaxImportFileBytes) break;
          text += line;
        }
        break;
      }
      case THostile::Utf16AtCap: {  // UTF-16 with a mark: record lines with a long memo each
        std::string line = "2020/11/13 09:05,1,1,1" + std::string(28, ',');
        for (int i = 0; i < 2000; ++i) line += "栽培";
        line += "\r\n";
        const std::string unit = EncodeText(line, TTextEncoding::Utf16LeBom).substr(2);
        text = "\xFF\xFE";
        while (text.size() + unit.size() <= kMaxImportFileBytes / 2) text += unit;
        break;
      }
      case THostile::YearFile:
        break;
    }
    if (!WriteWholeFile(path, text)) std::abort();
  }
  auto stores = std::make_unique<TStores>();
  const TImportProgress gauge = [](float) { QCoreApplication::processEvents(); };
  double peakMb = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    const int64_t before = StatusKb("VmRSS:");
    ImportRecordCsv(*stores, folder.env, path, gauge);
    peakMb = std::max(peakMb, static_cast<double>(StatusKb("VmHWM:") - before) / 1024);
  }
  state.counters["peak_MB"] = peakMb;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK_CAPTURE(BM_ImportHostileFile, single_line_200MB, THostile::SingleLine200MB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileFile, byte_B1_150MB, THostile::ByteB1150MB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileFile, memo_of_byte_B1_to_cap, THostile::MemoB1AtCap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileFile, line_breaks_to_cap, THostile::LineBreaksAtCap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileFile, short_lines_to_cap, THostile::ShortLinesAtCap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileFile, time_lines_to_cap, THostile::TimeLinesAtCap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileFile, distinct_records_to_cap, THostile::DistinctRecordsAtCap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileFile, utf16_to_its_cap, THostile::Utf16AtCap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileFile, year_file, THostile::YearFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ShowDataFullRing(benchmark::State& state) {
  auto stores = std::make_unique<TStores>();
  TRoomDat& room = stores->Dat(1);
  for (int p = 0; p < kRingSize; ++p) {
    room.Rec[p].Time = EncodeDateTime(2021, 3, 1, 12, 0) - p * (5.0 / 1440);
    for (int n = 0; n < kItemCount; ++n) room.Rec[p].Item[n] = {1, 12.3f + n, 13.7f, 11.1f};
  }
  TDataForm form(*stores, nullptr);
  form.show();
  form.CBRoom->setCurrentIndex(1);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    form.BBShowClick();
    form.SGData->viewport()->repaint();
  }
}
BENCHMARK(BM_ShowDataFullRing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk
