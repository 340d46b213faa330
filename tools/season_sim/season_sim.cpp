// SPDX-License-Identifier: MIT
#include "season_sim.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "acquisition/acquisition_cycle.h"
#include "acquisition/ccm_parser.h"
#include "acquisition/live_value_table.h"
#include "alarms/alarm_rules.h"
#include "base/date_format.h"
#include "base/file_io.h"
#include "ccm_text.h"
#include "export/export_queue.h"
#include "export/line_protocol.h"
#include "faulty_files.h"
#include "season_clock.h"
#include "settings/room_state.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/pending_spill.h"
#include "store/record_csv.h"
#include "store/record_stats.h"
#include "store/stores.h"
#include "store/system_log.h"
#include "views/add_event.h"

namespace velk::season {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kSecondMs = 1000;
constexpr int64_t kMinuteMs = 60'000;
constexpr int64_t kHourMs = 3'600'000;
constexpr int64_t kDayMs = kMsPerDay;
constexpr int64_t kPeriodMs = 300'000;
constexpr int kRooms = 3;      // rooms 1 to 3 have nodes; 4 and 5 stay unused
constexpr int kSentItems = 5;  // items 0 to 3 and 7 are sent
constexpr int kSentItem[kSentItems] = {0, 1, 2, 3, 7};
constexpr uint32_t kFreshSteps = 181;  // a reading is sampled by this many once-a-second steps

// The record a sample taken at local time `ms` goes into: that of the period it falls in,
// stamped at the period's end. Periods are counted as in the cycle, from day 0.
int64_t RecordPeriodOf(int64_t ms) {
  return ms / kPeriodMs + 1;
}
int64_t PeriodOfRecord(TDateTime time) {
  return ToMilliseconds(time) / kPeriodMs;
}

long RssKb() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string Stamp(TDateTime t) {
  return FormatDateTime("yyyy/mm/dd hh:nn:ss", t);
}

// The running sums of the model for one item of one record.
struct TModelSum {
  double Sum = 0;
  double Max = 0;
  double Min = 0;
  int32_t Count = 0;
};
using TModelRecord = std::array<TModelSum, kItemCount>;

// What one recorder process holds in memory: dropped whole at a restart.
struct TProcess {
  TStores Stores;
  TAcquisitionState State;
  TLiveValueTable Table{};
  TCCMReceiver Receiver;
  TSystemSts Status;
  TAlarmState Alarms{};
  TAlarmEst AlarmEst[kRoomSlots];
  std::unique_ptr<TExportQueue> Queue;
  bool Listening = false;
  TDateTime LastBuild[kRoomSlots] = {};  // the last daily rebuild of each slot (0 = none)
};

// What a room held in memory when its process ended, for the comparison after the next load.
struct TRoomSnapshot {
  std::map<int64_t, TRecDat> Records;  // records with a valid cell, by period
  std::vector<TRecDat> Day;
  std::vector<TDayEdge> Edge;
  TDateTime LastBuild = 0;
  std::vector<std::pair<double, std::string>> Events;
};

// What the model knows of one period of a room: the closed record's monthly line and values
// (hashes), and flags.
struct TPeriodInfo {
  uint64_t Line = 0;
  uint64_t Values = 0;
  uint8_t Flags = 0;  // bit 0 has data, bit 1 for the CSV, bit 2 torn, bit 3 closed
};

// The independent model of one room: what its node sent, what the recorder should have sampled
// and closed.
struct TRoomModel {
  int32_t Use = kUseNone;
  // Sender side.
  int64_t NextSend[kSentItems] = {};  // true seconds
  int32_t Interval[kSentItems] = {};
  double Base[kSentItems] = {};
  int64_t SilentUntil = 0;
  // What the recorder's live table should hold: the value and the step count of its reception.
  double Value[kItemCount] = {};
  int64_t RecvStep[kItemCount] = {};
  bool Received[kItemCount] = {};
  // Sums of the records still open, by record period; the newest period closed.
  std::map<int64_t, TModelRecord> Open;
  int64_t LastClosed = INT64_MIN;
  TDateTime PrevTop = 0;  // ring position 1 after the previous step
  // Every record closed, by period: the hash of its monthly line and of its values.
  // Allocated once for the whole run, so the model's memory stays flat.
  std::vector<TPeriodInfo> Periods;
  int64_t FirstPeriod = 0;
  TPeriodInfo Outside;  // for a period beyond the table (never expected)
  TPeriodInfo& At(int64_t k) {
    const int64_t i = k - FirstPeriod;
    if (i < 0 || i >= static_cast<int64_t>(Periods.size())) {
      Outside = TPeriodInfo{};
      return Outside;
    }
    return Periods[static_cast<size_t>(i)];
  }
  int64_t CsvFrom = INT64_MIN;  // the first period of the current cultivation
};

constexpr uint8_t kHasData = 1;
constexpr uint8_t kForCsv = 2;
constexpr uint8_t kTorn = 4;
constexpr uint8_t kClosed = 8;

uint64_t Hash(std::string_view s) {
  return std::hash<std::string_view>{}(s);
}

// The values of a monthly record line (fields 2 to 31) or of a CSV record line (fields 1 to 30):
// the text after the first `skip` commas up to and including the thirtieth comma after them.
std::string_view ValuesPart(std::string_view line, int skip) {
  size_t pos = 0;
  for (int i = 0; i < skip; ++i) {
    pos = line.find(',', pos);
    if (pos == std::string_view::npos) return {};
    ++pos;
  }
  size_t end = pos;
  for (int i = 0; i < 30; ++i) {
    end = line.find(',', end);
    if (end == std::string_view::npos) return {};
    ++end;
  }
  return line.substr(pos, end - pos);
}

class TSeason {
 public:
  explicit TSeason(const TSeasonOptions& options)
      : opt_(options),
        rng_(options.Seed),
        clock_(ChooseZone(), StartUtcMs()),
        files_(options.Seed ^ 0x9E3779B97F4A7C15ull) {}

  TSeasonReport Run();

 private:
  TZone ChooseZone() {
    if (opt_.Zone == 1) return TZone::Tokyo;
    if (opt_.Zone == 2) return TZone::Amsterdam;
    return rng_() % 2 == 0 ? TZone::Tokyo : TZone::Amsterdam;
  }
  int64_t StartUtcMs() {
    TDateTime day;
    if (opt_.StartDate > 0) {
      day = EncodeDate(opt_.StartDate / 10000, opt_.StartDate / 100 % 100, opt_.StartDate % 100);
    } else {
      day = EncodeDate(2027, 3, 1) + static_cast<double>(rng_() % 300);
    }
    // Some minutes and seconds into a day, so the first closing falls anywhere.
    return static_cast<int64_t>(day) * kDayMs + static_cast<int64_t>(rng_() % kDayMs);
  }
  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
  int64_t Between(int64_t a, int64_t b) {
    return std::uniform_int_distribution<int64_t>(a, b)(rng_);
  }
  // Seconds until the next fault of a kind that happens on average every `meanDays`.
  int64_t NextIn(double meanDays) {
    return 1 + static_cast<int64_t>(std::exponential_distribution<double>(1.0)(rng_) * meanDays *
                                    86400.0);
  }
  void Fault(const std::string& what) {
    report_.Faults.push_back(Stamp(clock_.Now()) + " " + what);
    if (opt_.Verbose) std::printf("  %s %s\n", Stamp(clock_.Now()).c_str(), what.c_str());
  }
  void Violation(const std::string& what) {
    if (report_.Violations.size() < 200) {
      report_.Violations.push_back(Stamp(clock_.Now()) + " " + what);
      if (opt_.Verbose) std::printf("! %s %s\n", Stamp(clock_.Now()).c_str(), what.c_str());
    }
  }

  void Setup();
  void StartProcess();
  void EndProcess(bool powerCut);
  void Tick();
  void LoadStores();
  void SecondStep();
  void Deliver();
  void SendReading(int room, int k, bool malformed);
  void AfterStep();
  void ModelSample(int64_t localMs);
  void CheckNewRecords(int slot);
  void CheckRecord(int slot, const TRecDat& rec);
  bool Restored(int slot, const TRecDat& rec);
  void RunFaults();
  void SwitchState(int room);
  void TearFiles();
  void LoseSpill();
  void DropTornEvents(int slot);
  std::vector<std::string> WatchedFiles() const;
  void CompareAfterLoad();
  void CheckRing(int slot);
  void CheckFiles();

  TSeasonOptions opt_;
  std::mt19937_64 rng_;
  TSeasonClock clock_;
  TFaultyFiles files_;
  TAppEnv env_;
  std::string folder_;
  std::string runFolder_;
  bool ownFolder_ = false;
  std::unique_ptr<TProcess> p_;
  TRoomModel room_[kRoomSlots];
  TRoomSnapshot snapshot_[kRoomSlots];
  // Events whose lines a power cut took (no text) or cut short (the text the fragment reads as).
  struct TTornEvent {
    double Date;
    std::string Text;
    std::optional<std::string> Left;
  };
  std::vector<TTornEvent> tornEvents_[kRoomSlots];
  int csvFragments_[kRoomSlots] = {};  // record CSV lines a power cut left torn
  bool haveSnapshot_ = false;
  TSeasonReport report_;
  int64_t steps_ = 0;          // once-a-second steps of the running process
  int64_t setupStep_ = 0;      // the step in which the live table was last set up
  bool setupPending_ = false;  // RoomEstChanged raised: the next step sets the table up
  int64_t second_ = 0;         // true seconds since the start
  int64_t endSecond_ = 0;
  int64_t upAt_ = -1;  // while down: the second at which the next process starts
  // Faults: the true second of the next one of each kind.
  int64_t nextRestart_ = 0, nextCut_ = 0, nextSleep_ = 0, nextStep_ = 0, nextDisk_ = 0,
          diskUntil_ = -1, nextFlood_ = 0, nextSwitch_ = 0, nextMemo_ = 0;
  bool cutArmed_ = false;
  std::map<std::string, uintmax_t> sizesBefore_;
  int64_t queueLines_ = 0;  // lines the export queue accepted
  int64_t queueTorn_ = 0;
  int memo_ = 0;
  int copies_ = 0;
  double maxStepMs_ = 0;
};

void TSeason::Setup() {
  if (opt_.Folder.empty()) {
    char tmpl[] = "/tmp/season_sim_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = tmpl;
    ownFolder_ = true;
  } else {
    folder_ = opt_.Folder;
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  env_.AppFolder = WithTrailingSeparator(folder_);
  // The user's runtime folder: in memory as XDG_RUNTIME_DIR is (a power cut clears it), where
  // there is such a file system.
  char run[] = "/dev/shm/season_sim_run_XXXXXX";
  if (fs::is_directory("/dev/shm") && mkdtemp(run) != nullptr) {
    runFolder_ = run;
  } else {
    runFolder_ = folder_ + "/Run";
    fs::create_directories(runFolder_);
  }
  env_.ClockSource = &clock_;
  env_.Files = &files_;
  EnsureFolders(env_);
  TStores stores;
  WriteSiteEst(env_, stores.SiteEst);
  for (int s = 1; s < kRoomSlots; ++s) {
    TRoomEst room;
    SetDefaultRoomEst(s, room);
    room.Use = s == 1 ? kUseCultivating : s == 2 ? kUsePaused : kUseNone;
    if (s == 1) room.BeginDate = clock_.Today();
    WriteRoomEst(env_, s, room);
    if (s == 1) CreateRecordCsv(env_, s, room);
    room_[s].Use = room.Use;
  }
  for (int s = 1; s <= kRooms; ++s) {
    TRoomModel& m = room_[s];
    for (int k = 0; k < kSentItems; ++k) {
      m.Interval[k] = static_cast<int32_t>(Between(5, 60));
      m.NextSend[k] = Between(0, m.Interval[k]);
      m.Base[k] = Uniform(0, 50);
    }
  }
  endSecond_ = static_cast<int64_t>(opt_.Days * 86400.0);
  // Every period the run can reach, with room for clock steps either way.
  const int64_t first = clock_.LocalMs() / kPeriodMs - 30 * 288;
  const auto count = static_cast<size_t>((opt_.Days + 60) * 288);
  for (TRoomModel& m : room_) {
    m.FirstPeriod = first;
    m.Periods.assign(count, TPeriodInfo{});
  }
  nextRestart_ = opt_.Restarts ? NextIn(4) : INT64_MAX;
  nextCut_ = opt_.PowerCuts ? NextIn(7) : INT64_MAX;
  nextSleep_ = opt_.Sleeps ? NextIn(8) : INT64_MAX;
  nextStep_ = opt_.ClockSteps ? NextIn(6) : INT64_MAX;
  nextDisk_ = opt_.DiskFull ? NextIn(10) : INT64_MAX;
  nextFlood_ = opt_.Floods ? NextIn(10) : INT64_MAX;
  nextSwitch_ = opt_.StateSwitches ? NextIn(15) : INT64_MAX;
  nextMemo_ = NextIn(5);
  for (int s = 1; s <= kRooms; ++s) {
    room_[s].SilentUntil = opt_.Silence ? -NextIn(15) : INT64_MIN;
  }
}

void TSeason::StartProcess() {
  p_ = std::make_unique<TProcess>();
  TProcess& p = *p_;
  ReadSiteEst(env_, p.Stores.SiteEst);
  for (int s = 0; s < kRoomSlots; ++s) {
    TRoomEst room;
    SetDefaultRoomEst(s, room);
    p.Stores.RoomEst[s] = room;
    ReadRoomEst(env_, s, p.Stores.RoomEst[s]);
    p.Stores.RoomInfo[s].StartDate = clock_.Today() - 121;
    ClearRoomRecords(p.Stores.Dat(s));
    ClearRoomEvents(p.Stores.RoomEvent[s]);
    p.AlarmEst[s].Use[kAirTemperature] = 1;
    p.AlarmEst[s].Use[kHumidity] = 1;
    p.AlarmEst[s].Delay = 10;
  }
  ClearCCMTable(p.Table);
  ClearAlarmState(p.Alarms);
  p.Stores.Pending.SpillPath = PendingSpillPath(runFolder_, env_.AppFolder);
  p.Receiver.Env = &env_;
  p.Receiver.Table = &p.Table;
  p.Queue = std::make_unique<TExportQueue>(GetSysFolder(env_) + "/Export/");
  if (!p.Queue->Open()) Violation("export queue: open failed");
  if (p.Queue->Waiting() != queueLines_ - queueTorn_) {
    Violation("export queue: " + std::to_string(p.Queue->Waiting()) + " lines waiting, " +
              std::to_string(queueLines_ - queueTorn_) + " queued");
  }
  queueLines_ = p.Queue->Waiting();
  queueTorn_ = 0;
  p.State.RecordClosed = [this](int slot, const TRecDat& rec) {
    std::string lines;
    const int n = AppendRecordLines(lines, "season", slot, p_->Stores.RoomEst[slot], rec);
    if (n > 0 && p_->Queue->Append(lines, n)) queueLines_ += n;
  };
  p.Stores.EventAdded = [this](int slot, const TEventBase& event) {
    std::string line;
    if (AppendEventLine(line, "season", slot, p_->Stores.RoomEst[slot], event) &&
        p_->Queue->Append(line, 1)) {
      ++queueLines_;
    }
  };
  steps_ = 0;
  setupStep_ = 0;
  setupPending_ = false;
  for (TRoomModel& m : room_) {
    std::fill(std::begin(m.Received), std::end(m.Received), false);
    m.Open.clear();
    m.PrevTop = 0;
  }
  ++report_.Restarts;
  WriteSystemLog(env_, "System Start");
}

std::vector<std::string> TSeason::WatchedFiles() const {
  std::vector<std::string> paths;
  for (int s = 1; s < kRoomSlots; ++s) {
    paths.push_back(GetMonthFilePath(env_, s, clock_.Now()));
    paths.push_back(GetRecordCsvPath(env_, s));
  }
  return paths;
}

// A power cut: of the files that grew in the last step, in the order they were written, one is
// torn at a random byte, those written before it keep their lines and those after lose theirs.
void TSeason::TearFiles() {
  std::vector<std::pair<std::string, uintmax_t>> grown;
  for (const std::string& path : WatchedFiles()) {
    std::error_code ec;
    const uintmax_t now = fs::file_size(path, ec);
    const auto before = sizesBefore_.find(path);
    const uintmax_t was = before == sizesBefore_.end() ? 0 : before->second;
    if (!ec && now > was) grown.emplace_back(path, was);
  }
  if (grown.empty()) return;
  const size_t cut = static_cast<size_t>(Between(0, static_cast<int64_t>(grown.size()) - 1));
  for (size_t i = cut; i < grown.size(); ++i) {
    const auto& [path, was] = grown[i];
    std::string text;
    ReadWholeFile(path, text);
    const uintmax_t keep =
        i == cut
            ? was + static_cast<uintmax_t>(Between(0, static_cast<int64_t>(text.size() - was) - 1))
            : was;
    // The lines lost or torn: their records and events are no longer the model's to find.
    const bool csv = path.ends_with(".csv");
    const int slot = path[path.find_last_of('/') + 5] - '0';
    ForEachLine(
        std::string_view(text).substr(static_cast<size_t>(was)), [&](std::string_view line) {
          TRecDat rec;
          TEventBase event;
          if (!csv && line.starts_with("T,") && ParseMonthRecordLine(env_, line, rec)) {
            room_[slot].At(PeriodOfRecord(rec.Time)).Flags |= kTorn;
          } else if (!csv && line.starts_with("E,") && ParseMonthEventLine(env_, line, event)) {
            // Whole before the cut: it stays. Cut inside: the fragment may still read as the
            // event with the start of its text.
            const auto at = static_cast<uintmax_t>(line.data() - text.data());
            if (at + line.size() + 2 <= keep) return;
            TEventBase left;
            if (at < keep &&
                ParseMonthEventLine(env_, std::string_view(text).substr(at, keep - at), left)) {
              tornEvents_[slot].push_back({event.Date, event.Text, left.Text});
            } else {
              tornEvents_[slot].push_back({event.Date, event.Text, std::nullopt});
            }
          } else if (csv && line.size() > 16) {
            TDateTime t = 0;
            if (ParseDateTimeText(line.substr(0, 16), t))
              room_[slot].At(PeriodOfRecord(t)).Flags |= kTorn;
          }
        });
    if (csv && keep > was) ++csvFragments_[slot];
    fs::resize_file(path, keep);
    Fault("power cut tears " + fs::path(path).filename().string() + " at byte " +
          std::to_string(keep - was) + " of " + std::to_string(text.size() - was));
  }
}

// An event whose line a power cut took is gone from the files: one fewer to find. The files keep
// an event's minute, memory its second.
void TSeason::DropTornEvents(int slot) {
  std::vector<std::pair<double, std::string>>& events = snapshot_[slot].Events;
  for (const TTornEvent& torn : tornEvents_[slot]) {
    const int64_t minute = ToMilliseconds(torn.Date) / kMinuteMs;
    const auto it = std::find_if(events.begin(), events.end(), [&](const auto& e) {
      return e.second == torn.Text && ToMilliseconds(e.first) / kMinuteMs == minute;
    });
    if (it == events.end()) continue;
    if (torn.Left) {
      it->second = *torn.Left;
    } else {
      events.erase(it);
    }
  }
  tornEvents_[slot].clear();
}

// A power cut clears the runtime folder: the lines that waited there for a full disk are gone,
// and their records and events are no longer the model's to find.
void TSeason::LoseSpill() {
  const std::string path = p_->Stores.Pending.SpillPath;
  std::string text;
  if (!ReadWholeFile(path, text)) return;
  TPendingWrites lost;
  ParsePendingSpill(env_, text, lost);
  for (const TPendingLine& l : lost.Lines) {
    const std::string_view line = std::string_view(l.Line).substr(0, l.Line.size() - 2);
    TRecDat rec;
    TEventBase event;
    TDateTime t = 0;
    if (l.Kind == TPendingKind::MonthRecord && ParseMonthRecordLine(env_, line, rec)) {
      room_[l.Slot].At(PeriodOfRecord(rec.Time)).Flags |= kTorn;
    } else if (l.Kind == TPendingKind::MonthEvent && ParseMonthEventLine(env_, line, event)) {
      tornEvents_[l.Slot].push_back({event.Date, event.Text, std::nullopt});
    } else if (l.Kind == TPendingKind::RecordCsv && line.size() > 16 &&
               ParseDateTimeText(line.substr(0, 16), t)) {
      room_[l.Slot].At(PeriodOfRecord(t)).Flags |= kTorn;
    }
  }
  if (!lost.Lines.empty()) {
    Fault("power cut clears " + std::to_string(lost.Lines.size()) + " waiting lines");
  }
  fs::remove(path);
}

void TSeason::EndProcess(bool powerCut) {
  TProcess& p = *p_;
  if (powerCut) {
    TearFiles();
    LoseSpill();
  }
  // Ended before its start-up load: its memory held nothing of the files, and the next load is
  // compared with what the process before it held.
  const bool loaded = p.State.StartTicks == 0;
  for (int s = 1; s < kRoomSlots; ++s) {
    TRoomSnapshot& snap = snapshot_[s];
    TRoomDat& store = p.Stores.Dat(s);
    if (!loaded) {
      DropTornEvents(s);
      continue;
    }
    snap.Records.clear();
    for (int i = 1; i < kRingSize; ++i) {
      const TRecDat& rec = store.Rec[i];
      if (rec.Time == 0) continue;
      bool valid = false;
      for (const TItemStat& c : rec.Item) valid = valid || c.Valid == 1;
      const int64_t k = PeriodOfRecord(rec.Time);
      if (valid && (room_[s].At(k).Flags & kTorn) == 0) snap.Records[k] = rec;
    }
    snap.Day.assign(std::begin(store.Day), std::end(store.Day));
    snap.Edge.assign(std::begin(store.Edge), std::end(store.Edge));
    snap.LastBuild = p.LastBuild[s];
    snap.Events.clear();
    for (const TEventBase& e : p.Stores.RoomEvent[s].Event) {
      if (e.Date != 0) snap.Events.emplace_back(e.Date, e.Text);
    }
    DropTornEvents(s);
  }
  haveSnapshot_ = haveSnapshot_ || loaded;
  if (powerCut && queueLines_ > 0) {
    // The queue's last append may be torn as well; Open drops such a line.
    std::error_code ec;
    const std::string q = p.Queue->QueuePath();
    const uintmax_t size = fs::file_size(q, ec);
    if (!ec && size > 0 && Between(0, 1) == 1) {
      fs::resize_file(q, size - 1);
      queueTorn_ = 1;
    }
  }
  p_.reset();
}

void TSeason::LoadStores() {
  // The start-up load, in the order of the monitor window's steps.
  TProcess& p = *p_;
  SetupCCMTable(p.Table, p.Stores.RoomEst);
  ResumePendingWrites(env_, p.Stores.Pending);
  for (int q = 1; q < kRoomSlots; ++q) {
    TRoomDat& store = p.Stores.Dat(q);
    ClearRoomRecords(store);
    TMonthEventLines lines;
    LoadRoomRecords(env_, q, store, &lines, &p.Stores.Pending);
    ScanDataPeriod(store, p.Stores.RoomInfo[q]);
    ClearRoomEvents(p.Stores.RoomEvent[q]);
    LoadRoomEvents(env_, q, p.Stores.RoomEvent[q], &lines);
    p.LastBuild[q] = clock_.Now();
  }
  if (haveSnapshot_) CompareAfterLoad();
  for (int s = 1; s < kRoomSlots; ++s) {
    // The load's empty record of the running period stands for it: nothing closes it again.
    const TDateTime top = p.Stores.Dat(s).Rec[1].Time;
    room_[s].PrevTop = top;
    if (top != 0) room_[s].LastClosed = std::max(room_[s].LastClosed, PeriodOfRecord(top));
    CheckRing(s);
  }
}

// Invariant: a restart rebuilds the ring, the daily records and the event lists that were in
// memory, for the span the load covers.
void TSeason::CompareAfterLoad() {
  TProcess& p = *p_;
  const TDateTime now = clock_.Now();
  const int64_t newest = PeriodOfRecord(now) + 1;
  TDateTime months[13];
  GetLoadMonths(clock_.Today(), months);
  const TDateTime eventsFrom = months[0];
  for (int s = 1; s < kRoomSlots; ++s) {
    // A room not in use keeps its ring where the last load left it (nothing shifts it); a load
    // aligns it to the present again, so only rooms in use are compared.
    if (room_[s].Use == kUseNone) continue;
    TRoomDat& store = p.Stores.Dat(s);
    TRoomSnapshot& snap = snapshot_[s];
    // The load keeps what the ring can hold, counted back from the running period.
    int64_t oldest = PeriodOfRecord(now) + 1 - kRingLast;
    std::map<int64_t, TRecDat> loaded;
    for (int i = 1; i < kRingSize; ++i) {
      const TRecDat& rec = store.Rec[i];
      if (rec.Time == 0) continue;
      bool valid = false;
      for (const TItemStat& c : rec.Item) valid = valid || c.Valid == 1;
      if (valid) loaded[PeriodOfRecord(rec.Time)] = rec;
    }
    if (!snap.Records.empty()) oldest = std::max(oldest, snap.Records.begin()->first);
    int shown = 0;
    for (const auto& [k, rec] : snap.Records) {
      if (k <= oldest || k > newest) continue;
      const auto it = loaded.find(k);
      const std::string what = "room " + std::to_string(s) + " record " + Stamp(rec.Time);
      if (it == loaded.end()) {
        if (shown++ < 3) Violation("restart lost " + what);
        continue;
      }
      if (FormatMonthRecordLine(it->second) != FormatMonthRecordLine(rec) && shown++ < 3) {
        Violation("restart changed " + what + ": " + FormatMonthRecordLine(rec) + " became " +
                  FormatMonthRecordLine(it->second));
      }
    }
    for (const auto& [k, rec] : loaded) {
      if (k <= oldest || snap.Records.count(k) != 0 || (room_[s].At(k).Flags & kTorn) != 0)
        continue;
      if (shown++ < 3)
        Violation("restart added room " + std::to_string(s) + " record " + Stamp(rec.Time));
    }
    // Daily records of dates that were complete at the old process's last rebuild.
    if (snap.LastBuild != 0) {
      const TDateTime built = DateOf(snap.LastBuild);
      for (int d = 0; d < kDayCount; ++d) {
        const TRecDat& old = snap.Day[static_cast<size_t>(d)];
        // A day without a value is no record to keep (as a record without a value in the ring).
        bool valid = false;
        for (const TItemStat& c : old.Item) valid = valid || c.Valid == 1;
        if (!valid || old.Time == 0 || old.Time >= built ||
            old.Time <= DateOf(static_cast<double>(oldest * kPeriodMs) / kMsPerDay)) {
          continue;
        }
        bool torn = false;
        for (int64_t k = PeriodOfRecord(old.Time); k <= PeriodOfRecord(old.Time + 1); ++k) {
          torn = torn || (room_[s].At(k).Flags & kTorn) != 0;
        }
        if (torn) continue;
        int n = 0;
        while (n < kDayCount && store.Day[n].Time != old.Time) ++n;
        if (n == kDayCount) {
          Violation("restart lost room " + std::to_string(s) + " daily record " + Stamp(old.Time));
          break;
        }
        bool same = true;
        for (int j = 0; j < kItemCount; ++j) {
          const TItemStat& a = old.Item[j];
          const TItemStat& b = store.Day[n].Item[j];
          if (a.Valid != b.Valid) same = false;
          if (a.Valid == 1 &&
              (a.Avg != b.Avg || a.Max != b.Max || a.Min != b.Min ||
               snap.Edge[static_cast<size_t>(d)].Start[j] != store.Edge[n].Start[j] ||
               snap.Edge[static_cast<size_t>(d)].End[j] != store.Edge[n].End[j])) {
            same = false;
          }
        }
        if (!same) {
          Violation("restart changed room " + std::to_string(s) + " daily record " +
                    Stamp(old.Time));
          break;
        }
      }
    }
    // Events: the same entries (an order by date; a clock set back can add out of order).
    // The files keep an event's minute: compare at that.
    auto within = [&](std::vector<std::pair<double, std::string>> v) {
      std::erase_if(v, [&](const auto& e) { return e.first < eventsFrom; });
      for (auto& e : v) e.first = static_cast<double>(ToMilliseconds(e.first) / kMinuteMs);
      std::sort(v.begin(), v.end());
      return v;
    };
    std::vector<std::pair<double, std::string>> now_events;
    for (const TEventBase& e : p.Stores.RoomEvent[s].Event) {
      if (e.Date != 0) now_events.emplace_back(e.Date, e.Text);
    }
    const auto before = within(snap.Events);
    const auto after = within(now_events);
    if (!snap.Events.empty() && before != after) {
      Violation("restart changed room " + std::to_string(s) +
                " events: " + std::to_string(before.size()) + " in memory, " +
                std::to_string(after.size()) + " loaded");
    }
  }
}

// Invariant: ring times fall strictly as positions rise (positions 1 and up).
void TSeason::CheckRing(int slot) {
  const TRoomDat& store = p_->Stores.Dat(slot);
  for (int i = 2; i < kRingSize; ++i) {
    if (store.Rec[i].Time == 0) break;
    if (!(PeriodOfRecord(store.Rec[i].Time) < PeriodOfRecord(store.Rec[i - 1].Time))) {
      Violation("room " + std::to_string(slot) + " ring position " + std::to_string(i) + " " +
                Stamp(store.Rec[i].Time) + " not of an older period than position " +
                std::to_string(i - 1) + " " + Stamp(store.Rec[i - 1].Time));
      return;
    }
  }
}

void TSeason::Tick() {
  TProcess& p = *p_;
  clock_.Advance(100);
  TAcquisitionState& c = p.State;
  if (c.StartTicks > 0) {
    --c.StartTicks;
    if (c.StartTicks == 0) LoadStores();
  } else {
    p.Listening = true;
    StepRecvIndicator(p.Table, p.Status);
  }
  if (++c.TickCount >= 10) {
    Deliver();
    SecondStep();
    c.TickCount = 0;
  }
}

void TSeason::SecondStep() {
  TProcess& p = *p_;
  if (cutArmed_) {
    sizesBefore_.clear();
    for (const std::string& path : WatchedFiles()) {
      std::error_code ec;
      const uintmax_t size = fs::file_size(path, ec);
      sizesBefore_[path] = ec ? 0 : size;
    }
  }
  ++steps_;
  if (setupPending_ && p.Stores.RoomEstChanged == 1) setupStep_ = steps_;
  setupPending_ = false;
  TAcquisitionContext ctx{env_, p.Stores, p.State, p.Table, p.Receiver, p.Status};
  const TDateParts parts = DecodeDateTime(clock_.Now());
  const auto t0 = std::chrono::steady_clock::now();
  RunSecondStep(ctx);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  maxStepMs_ = std::max(maxStepMs_, ms);
  if (opt_.Verbose && ms > 50)
    std::printf("  %s step of %.0f ms\n", Stamp(clock_.Now()).c_str(), ms);
  if (parts.Hour == 0 && parts.Minute >= 1 && parts.Minute <= 6 &&
      parts.Minute != p.State.LastMinute) {
    p.LastBuild[parts.Minute - 1] = clock_.Now();
  }
  AfterStep();
  // The alarms once a second; their events go through AddEvent.
  EvaluateAlarms(p.Alarms, p.Table, p.Stores.RoomEst, p.AlarmEst, clock_.Now(), 0);
  for (int i = 0; i < p.Alarms.ChangeCount; ++i) {
    const TAlarmChange& change = p.Alarms.Changes[i];
    if (change.Event != 1) continue;
    TEventBase event;
    event.Date = clock_.Now();
    event.Text = FormatAlarmEvent(change, p.Stores.RoomEst[change.Slot]);
    AddEvent(p.Stores, env_, change.Slot, event);
  }
}

void TSeason::AfterStep() {
  for (int s = 1; s < kRoomSlots; ++s) CheckNewRecords(s);
  ModelSample(clock_.LocalMs());
}

void TSeason::ModelSample(int64_t localMs) {
  const int64_t k = RecordPeriodOf(localMs);
  for (int s = 1; s < kRoomSlots; ++s) {
    TRoomModel& m = room_[s];
    if (m.Use == kUseNone) continue;
    for (int j = 0; j < kItemCount; ++j) {
      if (!m.Received[j] || m.RecvStep[j] < setupStep_) continue;
      const int64_t age = steps_ - m.RecvStep[j];
      if (age < 1 || age > kFreshSteps) continue;
      // A sample of a period already closed goes nowhere.
      if (k <= m.LastClosed) continue;
      TModelSum& a = m.Open[k][static_cast<size_t>(j)];
      const double v = m.Value[j];
      if (a.Count == 0) a.Max = a.Min = v;
      a.Sum += v;
      ++a.Count;
      a.Max = std::max(a.Max, v);
      a.Min = std::min(a.Min, v);
    }
  }
}

void TSeason::CheckNewRecords(int slot) {
  TRoomModel& m = room_[slot];
  const TRoomDat& store = p_->Stores.Dat(slot);
  if (store.Rec[1].Time == m.PrevTop) return;
  // The new records, newest first: down to the previous top (a jump adds several).
  int n = 1;
  while (n < kRingSize && store.Rec[n].Time != m.PrevTop && store.Rec[n].Time != 0 &&
         (m.PrevTop == 0 || PeriodOfRecord(store.Rec[n].Time) > PeriodOfRecord(m.PrevTop))) {
    ++n;
  }
  // A closing that took the place of the empty record of its own period.
  if (n < kRingSize && m.PrevTop != 0 && store.Rec[n].Time != m.PrevTop && store.Rec[n].Time != 0 &&
      PeriodOfRecord(store.Rec[n].Time) == PeriodOfRecord(m.PrevTop)) {
    ++n;
  } else if (n >= kRingSize || (store.Rec[n].Time == 0 && m.PrevTop != 0)) {
    Violation("room " + std::to_string(slot) + ": the newest record before the step " +
              Stamp(m.PrevTop) + " is no longer in the ring");
    n = 2;
  }
  for (int i = n - 1; i >= 1; --i) {
    if (!Restored(slot, store.Rec[i])) CheckRecord(slot, store.Rec[i]);
  }
  m.PrevTop = store.Rec[1].Time;
  if (store.Rec[2].Time != 0 &&
      !(PeriodOfRecord(store.Rec[2].Time) < PeriodOfRecord(store.Rec[1].Time))) {
    Violation("room " + std::to_string(slot) + ": new record " + Stamp(store.Rec[1].Time) +
              " not of a newer period than " + Stamp(store.Rec[2].Time));
  }
}

// A record the ring took back from the files (written before the clock was set back, left out by
// a load while the clock stood before it): the very line closed then, or an empty record of a
// period that closed none.
bool TSeason::Restored(int slot, const TRecDat& rec) {
  TRoomModel& m = room_[slot];
  const int64_t k = PeriodOfRecord(rec.Time);
  if (k > m.LastClosed) return false;
  const TPeriodInfo& info = m.At(k);
  bool valid = false;
  for (const TItemStat& c : rec.Item) valid = valid || c.Valid == 1;
  if ((info.Flags & kClosed) != 0) return info.Line == Hash(FormatMonthRecordLine(rec));
  return !valid;
}

// Invariants: a closed record belongs to a period after the newest closed one, and holds exactly
// the samples the model took in that period.
void TSeason::CheckRecord(int slot, const TRecDat& rec) {
  TRoomModel& m = room_[slot];
  const int64_t k = PeriodOfRecord(rec.Time);
  ++report_.Closings;
  const std::string name = "room " + std::to_string(slot) + " record " + Stamp(rec.Time);
  // Only an empty record (a period slept through) may be replaced by the closing of its period.
  // A record a power cut tore may be closed again by the next process.
  const uint8_t before = m.At(k).Flags;
  if (k < m.LastClosed ||
      (k == m.LastClosed && (before & kHasData) != 0 && (before & kTorn) == 0)) {
    Violation(name + ": period closed before (newest closed " +
              Stamp(static_cast<double>(m.LastClosed * kPeriodMs) / kMsPerDay) + ")");
  }
  const auto open = m.Open.find(k);
  bool hasData = false;
  for (int j = 0; j < kItemCount; ++j) {
    const TItemStat& c = rec.Item[j];
    const TModelSum a = open != m.Open.end() ? open->second[static_cast<size_t>(j)] : TModelSum{};
    const bool valid = a.Count > 0;
    hasData = hasData || c.Valid == 1;
    if (c.Valid != (valid ? 1 : 0) ||
        (valid && (c.Avg != static_cast<float>(a.Sum / a.Count) ||
                   c.Max != static_cast<float>(a.Max) || c.Min != static_cast<float>(a.Min)))) {
      Violation(name + " item " + std::to_string(j) + ": valid " + std::to_string(c.Valid) +
                " avg " + std::to_string(c.Avg) + " max " + std::to_string(c.Max) + " min " +
                std::to_string(c.Min) + ", model: " + std::to_string(a.Count) + " samples avg " +
                std::to_string(valid ? a.Sum / a.Count : 0) + " max " + std::to_string(a.Max) +
                " min " + std::to_string(a.Min));
      break;
    }
  }
  // Samples of older periods that no record took: lost.
  for (auto it = m.Open.begin(); it != m.Open.end() && it->first < k;) {
    bool any = false;
    for (const TModelSum& a : it->second) any = any || a.Count > 0;
    if (any) {
      Violation("room " + std::to_string(slot) + ": samples of the period ending " +
                Stamp(static_cast<double>(it->first * kPeriodMs) / kMsPerDay) +
                " went into no record");
    }
    it = m.Open.erase(it);
  }
  m.Open.erase(k);
  m.LastClosed = std::max(m.LastClosed, k);
  const std::string line = FormatMonthRecordLine(rec);
  TPeriodInfo& info = m.At(k);
  info.Line = Hash(line);
  info.Values = Hash(ValuesPart(line, 2));
  uint8_t flags = hasData ? kHasData : 0;
  if (p_->Stores.RoomEst[slot].Use == kUseCultivating && k >= m.CsvFrom) flags |= kForCsv;
  info.Flags = flags | kClosed;
}

void TSeason::SendReading(int s, int k, bool malformed) {
  TRoomModel& m = room_[s];
  const int item = kSentItem[k];
  const TRoomEst& room = p_->Stores.RoomEst[s];
  sim::TCCMAddress address;
  address.Room = room.Room;
  address.Region = room.Region;
  address.Order = room.Order;
  const double hour = static_cast<double>(clock_.LocalMs() % kDayMs) / kHourMs;
  const double v =
      std::round((m.Base[k] + 8 * std::sin(hour / 24 * 6.2832) + Uniform(-1, 1)) * 10) / 10;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  const std::string& type = room.Data[item].CCM;
  std::string ccm;
  if (malformed) {
    static constexpr int kKinds[] = {0, 4, 5};  // texts that must not store a value
    ccm = sim::BuildMalformedCCM(kKinds[Between(0, 2)], type, address, "192.168.1.50");
  } else {
    ccm = sim::BuildDataCCM(type, address, text, "192.168.1.50");
    m.Value[item] = std::strtod(text, nullptr);
    m.RecvStep[item] = steps_;
    m.Received[item] = true;
  }
  ReceiveCCM(p_->Receiver, "192.168.1.50", ccm);
  ++report_.Datagrams;
}

// The datagrams that arrived during the second, before its step.
void TSeason::Deliver() {
  if (!p_->Listening) return;
  for (int s = 1; s <= kRooms; ++s) {
    TRoomModel& m = room_[s];
    const bool silent = m.SilentUntil > second_;
    for (int k = 0; k < kSentItems; ++k) {
      if (m.NextSend[k] > second_) continue;
      m.NextSend[k] = second_ + m.Interval[k];
      if (!silent) SendReading(s, k, opt_.Malformed && Between(0, 199) == 0);
    }
  }
  if (second_ >= nextFlood_) {
    nextFlood_ = second_ + NextIn(10);
    Fault("flood of 3000 datagrams");
    for (int i = 0; i < 3000; ++i) {
      SendReading(static_cast<int>(Between(1, kRooms)),
                  static_cast<int>(Between(0, kSentItems - 1)),
                  opt_.Malformed && Between(0, 9) == 0);
    }
  }
}

void TSeason::SwitchState(int s) {
  TProcess& p = *p_;
  TRoomEdits edits = RoomEditsOf(p.Stores.RoomEst[s]);
  const int32_t use = p.Stores.RoomEst[s].Use;
  if (use == kUseNone) {
    StartManagement(p.Stores, env_, s, edits);
    Fault("room " + std::to_string(s) + " 休止中");
  } else if (use == kUsePaused && Between(0, 2) > 0) {
    BeginCultivation(p.Stores, env_, s, edits);
    room_[s].CsvFrom = RecordPeriodOf(clock_.LocalMs());
    Fault("room " + std::to_string(s) + " 栽培中");
  } else if (use == kUsePaused) {
    EndManagement(p.Stores, env_, s, edits);
    Fault("room " + std::to_string(s) + " 未使用");
  } else {
    EndCultivation(p.Stores, env_, s, edits,
                   folder_ + "/copy" + std::to_string(++copies_) + ".csv");
    Fault("room " + std::to_string(s) + " 休止中 (栽培終了)");
  }
  // A room not in use keeps the samples of its running period until a closing finds it not in
  // use and drops them; taken into use again before that, the closing takes them.
  if (use == kUseNone) {
    const int64_t k = RecordPeriodOf(clock_.LocalMs());
    std::erase_if(room_[s].Open, [k](const auto& open) { return open.first < k; });
  }
  room_[s].Use = p.Stores.RoomEst[s].Use;
  setupPending_ = true;
}

// Faults due at this second, while the process runs.
void TSeason::RunFaults() {
  if (second_ >= nextSwitch_) {
    nextSwitch_ = second_ + NextIn(15);
    SwitchState(static_cast<int>(Between(1, kRooms)));
  }
  if (second_ >= nextMemo_) {
    nextMemo_ = second_ + NextIn(5);
    TEventBase event;
    event.Date = clock_.Now();
    event.Text = "メモ" + std::to_string(++memo_);
    AddEvent(p_->Stores, env_, static_cast<int>(Between(1, kRooms)), event);
  }
  for (int s = 1; s <= kRooms; ++s) {
    TRoomModel& m = room_[s];
    if (m.SilentUntil < 0 && second_ >= -m.SilentUntil) {
      m.SilentUntil = second_ + Between(3600, 12 * 3600);
      Fault("room " + std::to_string(s) + " node silent for " +
            std::to_string((m.SilentUntil - second_) / 60) + " min");
    } else if (m.SilentUntil > 0 && second_ >= m.SilentUntil) {
      m.SilentUntil = -(second_ + NextIn(15));
    }
  }
  if (second_ >= nextDisk_) {
    nextDisk_ = second_ + NextIn(10);
    const bool partial = Between(0, 9) < 4;
    files_.SetMode(partial ? TDiskMode::Partial : TDiskMode::Full);
    diskUntil_ = second_ + Between(60, 6 * 3600);
    Fault(std::string(partial ? "disk writes cut short" : "disk full") + " for " +
          std::to_string((diskUntil_ - second_) / 60) + " min");
  }
  if (diskUntil_ >= 0 && second_ >= diskUntil_) {
    files_.SetMode(TDiskMode::Ok);
    diskUntil_ = -1;
    Fault("disk space back");
  }
  if (second_ >= nextStep_) {
    nextStep_ = second_ + NextIn(6);
    static constexpr int64_t kSteps[] = {-30 * kSecondMs, -10 * kMinuteMs, -kHourMs,
                                         30 * kSecondMs,  10 * kMinuteMs,  kHourMs};
    const int64_t step = kSteps[Between(0, 5)];
    clock_.Step(step);
    Fault("clock stepped " + std::to_string(step / 1000) + " s");
  }
}

TSeasonReport TSeason::Run() {
  Setup();
  const double cpu0 = CpuSeconds();
  int64_t nextRss = 86400;
  StartProcess();
  while (second_ < endSecond_) {
    if (!p_) {
      if (second_ >= upAt_) {
        StartProcess();
      } else {
        clock_.Advance(kSecondMs);
        ++second_;
        continue;
      }
    }
    if (p_->State.StartTicks == 0) RunFaults();
    if (second_ >= nextSleep_) {
      nextSleep_ = second_ + NextIn(8);
      const int64_t r = Between(0, 9);
      const int64_t ms = r < 5   ? Between(kMinuteMs, 30 * kMinuteMs)
                         : r < 9 ? Between(30 * kMinuteMs, 12 * kHourMs)
                                 : Between(12 * kHourMs, 3 * kDayMs);
      Fault("sleep for " + std::to_string(ms / kMinuteMs) + " min");
      clock_.Advance(ms);
      second_ += ms / kSecondMs;
    }
    for (int t = 0; t < 10 && p_; ++t) Tick();
    ++second_;
    if (cutArmed_) {
      // After the step that wrote something: the power fails in the middle of its appends.
      bool grew = false;
      for (const std::string& path : WatchedFiles()) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(path, ec);
        const auto before = sizesBefore_.find(path);
        if (!ec && before != sizesBefore_.end() && size > before->second) grew = true;
      }
      if (grew && (opt_.RestartWhileFull || diskUntil_ < 0)) {
        cutArmed_ = false;
        Fault("power cut");
        EndProcess(true);
        upAt_ = second_ + Between(5, 3600);
        continue;
      }
    }
    const bool restartable = opt_.RestartWhileFull || diskUntil_ < 0;
    if (second_ >= nextCut_ && restartable) {
      nextCut_ = second_ + NextIn(7);
      cutArmed_ = true;
    }
    if (second_ >= nextRestart_ && !cutArmed_ && restartable) {
      nextRestart_ = second_ + NextIn(4);
      const int64_t r = Between(0, 19);
      const int64_t down = r < 14   ? Between(1, 120)
                           : r < 19 ? Between(120, 3600)
                                    : Between(3600, 12 * 3600);
      Fault("restart, down " + std::to_string(down) + " s");
      EndProcess(false);
      upAt_ = second_ + down;
      continue;
    }
    if (second_ >= nextRss) {
      const long rss = RssKb();
      if (report_.RssDay1Kb == 0) report_.RssDay1Kb = rss;
      if (nextRss % (30 * 86400) == 86400 || nextRss == 86400) report_.RssByMonthKb.push_back(rss);
      nextRss += 86400;
    }
  }
  if (p_) {
    for (int s = 1; s < kRoomSlots; ++s) CheckRing(s);
  }
  report_.RssEndKb = RssKb();
  // A run that ends while the disk is full: space comes back, and what waited goes in (from
  // the running process, or from the spill file when none runs).
  if (diskUntil_ >= 0) {
    files_.SetMode(TDiskMode::Ok);
    if (p_) {
      FlushPendingWrites(env_, p_->Stores.Pending);
    } else {
      TPendingWrites left;
      left.SpillPath = PendingSpillPath(runFolder_, env_.AppFolder);
      ResumePendingWrites(env_, left);
    }
  }
  CheckFiles();
  report_.CpuSeconds = CpuSeconds() - cpu0;
  report_.SimulatedDays = opt_.Days;
  report_.MaxStepMs = maxStepMs_;
  p_.reset();
  if (ownFolder_ && report_.Violations.empty()) fs::remove_all(folder_);
  std::error_code ec;
  fs::remove_all(runFolder_, ec);
  return std::move(report_);
}

// Invariants on the files: each period at most once, in time order; every record with data that
// was closed is there, line for line as the ring held it; the record CSV of a cultivating room
// holds the same records, every line whole.
void TSeason::CheckFiles() {
  for (int s = 1; s < kRoomSlots; ++s) {
    TRoomModel& m = room_[s];
    const std::string prefix = "Room" + std::to_string(s) + "_";
    std::vector<fs::path> months;
    for (const auto& entry : fs::directory_iterator(GetRcdFolder(env_))) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(".TDB")) months.push_back(entry.path());
    }
    std::sort(months.begin(), months.end());
    std::map<int64_t, int> seen;
    int64_t last = INT64_MIN;
    int shown = 0;
    for (const fs::path& path : months) {
      std::string text;
      ReadWholeFile(path.string(), text);
      ForEachLine(text, [&](std::string_view line) {
        TRecDat rec;
        if (!line.starts_with("T,") || !ParseMonthRecordLine(env_, line, rec)) return;
        const int64_t k = PeriodOfRecord(rec.Time);
        const TPeriodInfo& info = m.At(k);
        const uint8_t flags = info.Flags;
        const std::string what = path.filename().string() + " " + std::string(line.substr(0, 18));
        if (++seen[k] > 1 && shown++ < 5) Violation(what + ": period written twice");
        if (k <= last && shown++ < 5) Violation(what + ": older than the line before");
        last = std::max(last, k);
        if ((flags & kTorn) != 0) return;
        if ((flags & kClosed) == 0) {
          if (shown++ < 5) Violation(what + ": a record the recorder never closed");
        } else if (info.Line != Hash(line) && shown++ < 5) {
          Violation(what + ": differs from the record closed");
        }
      });
    }
    int missing = 0;
    std::string firstMissing;
    for (size_t i = 0; i < m.Periods.size(); ++i) {
      const int64_t k = m.FirstPeriod + static_cast<int64_t>(i);
      const uint8_t flags = m.Periods[i].Flags;
      if ((flags & kHasData) != 0 && (flags & kTorn) == 0 && seen.count(k) == 0) {
        if (missing++ == 0) firstMissing = Stamp(static_cast<double>(k * kPeriodMs) / kMsPerDay);
      }
    }
    if (missing > 0) {
      Violation("room " + std::to_string(s) + ": " + std::to_string(missing) +
                " records with data missing from the monthly files, the first " + firstMissing);
    }
    // The record CSV of the current cultivation.
    std::string csv;
    if (m.CsvFrom == INT64_MIN && s != 1) continue;
    if (!ReadWholeFile(GetRecordCsvPath(env_, s), csv)) continue;
    int lineNo = 0;
    std::map<int64_t, int> inCsv;
    int bad = 0;
    int fragments = 0;
    ForEachLine(csv, [&](std::string_view line) {
      if (++lineNo <= 4) return;
      const std::string where = "Room" + std::to_string(s) + ".csv line " + std::to_string(lineNo);
      const int fields = static_cast<int>(std::count(line.begin(), line.end(), ',')) + 1;
      TDateTime t = 0;
      if (line.size() < 16 || !ParseDateTimeText(line.substr(0, 16), t)) t = 0;
      if (fields != 33 || t == 0) {
        // The part of a line a power cut tore stays; readers skip it.
        if (fields < 33 && fragments++ < csvFragments_[s]) return;
        if (bad++ < 3)
          Violation(where + ": " + std::to_string(fields) +
                    " fields: " + std::string(line.substr(0, 40)));
        return;
      }
      const int64_t k = PeriodOfRecord(t);
      ++inCsv[k];
      const TPeriodInfo& info = m.At(k);
      const uint8_t flags = info.Flags;
      if ((flags & kTorn) != 0) return;
      if ((flags & kClosed) == 0 || (flags & kForCsv) == 0) {
        if (bad++ < 3) Violation(where + ": a record not closed while cultivating");
      } else if (info.Values != Hash(ValuesPart(line, 1))) {
        if (bad++ < 3) Violation(where + ": values differ from the monthly file's");
      }
      if (inCsv[k] > 1 && bad++ < 3) Violation(where + ": period written twice");
    });
    int csvMissing = 0;
    std::string first;
    for (size_t i = 0; i < m.Periods.size(); ++i) {
      const int64_t k = m.FirstPeriod + static_cast<int64_t>(i);
      const uint8_t flags = m.Periods[i].Flags;
      if ((flags & (kHasData | kForCsv)) == (kHasData | kForCsv) && (flags & kTorn) == 0 &&
          k >= m.CsvFrom && inCsv.count(k) == 0) {
        if (csvMissing++ == 0) first = Stamp(static_cast<double>(k * kPeriodMs) / kMsPerDay);
      }
    }
    if (csvMissing > 0) {
      Violation("Room" + std::to_string(s) + ".csv: " + std::to_string(csvMissing) +
                " records with data missing, the first " + first);
    }
  }
}

}  // namespace

TSeasonReport RunSeason(const TSeasonOptions& options) {
  TSeason season(options);
  return season.Run();
}

std::string RerunCommand(const TSeasonOptions& o) {
  std::string c = "season-sim --seed " + std::to_string(o.Seed) + " --days " +
                  std::to_string(static_cast<int64_t>(o.Days));
  if (!o.DiskFull) c += " --no-disk-full";
  if (!o.RestartWhileFull) c += " --no-restart-while-full";
  if (!o.Restarts) c += " --no-restarts";
  if (!o.PowerCuts) c += " --no-power-cuts";
  if (!o.Sleeps) c += " --no-sleeps";
  if (!o.ClockSteps) c += " --no-clock-steps";
  if (o.Zone != 0) c += " --zone " + std::string(o.Zone == 1 ? "tokyo" : "amsterdam");
  if (o.StartDate != 0) c += " --start " + std::to_string(o.StartDate);
  return c;
}

}  // namespace velk::season
