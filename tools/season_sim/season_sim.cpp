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
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include "acquisition/acquisition_cycle.h"
#include "acquisition/ccm_parser.h"
#include "acquisition/live_value_table.h"
#include "alarms/alarm_rules.h"
#include "base/date_format.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "ccm_text.h"
#include "export/export_queue.h"
#include "export/line_protocol.h"
#include "faulty_files.h"
#include "season_clock.h"
#include "settings/room_state.h"
#include "settings/settings_files.h"
#include "store/disk_space.h"
#include "store/month_files.h"
#include "store/pending_spill.h"
#include "store/record_csv.h"
#include "store/record_stats.h"
#include "store/recorder_stop.h"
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
  TTickHost Host;
  // The start-up load: the next step (-1 while none runs) and the ticks the running step still
  // takes (reading a year of files is not instant; ticks and closings go on meanwhile).
  int LoadStep = -1;
  int LoadWait = 0;
  TMonthEventLines LoadEvents;
  TDiskWatch Disk;
  TDiskLevel DiskLevel = TDiskLevel::Ok;
  bool BadDiskClosing = false;  // a closing tried to write while the disk failed
  int FullBandSince = 0;        // steps the band has said the disk is full while it was not
};

// An event the simulation added (a memo, an alarm, a change of cultivation state).
struct TModelEvent {
  TDateTime Date = 0;
  int64_t Minute = 0;  // the files keep the minute
  std::string Text;
  int64_t Seq = 0;   // its place among additions and 23:55 closings
  uint8_t Lost = 0;  // 1: a power cut took its line; 2: cut short, it reads as Left
  std::string Left;
};

// The values of the sent items of one closed record, as the model computed them.
struct TPeriodValues {
  float Avg[kSentItems];
  float Max[kSentItems];
  float Min[kSentItems];
  uint8_t Valid = 0;  // bit k: sent item k had samples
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
  // The values of every closed record (rooms with nodes only), indexed as Periods.
  std::vector<TPeriodValues> Values;
  TPeriodValues* ValuesAt(int64_t k) {
    const int64_t i = k - FirstPeriod;
    if (Values.empty() || i < 0 || i >= static_cast<int64_t>(Values.size())) return nullptr;
    return &Values[static_cast<size_t>(i)];
  }
  std::vector<TModelEvent> Events;
  std::map<int64_t, int64_t> MemoSeq;  // period of a 23:55 record -> Seq at its closing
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
    if (opt_.StopAtFirst) stop_ = true;
    if (report_.Violations.size() < 200) {
      report_.Violations.push_back(Stamp(clock_.Now()) + " " + what);
      if (opt_.Verbose) std::printf("! %s %s\n", Stamp(clock_.Now()).c_str(), what.c_str());
    }
  }

  void Setup();
  void StartProcess();
  void EndProcess(bool powerCut);
  void Tick();
  void RunLoadSteps();
  void AfterLoadStep(int step);
  void BeforeSecond();
  void EverySecond();
  void LoadedSecond();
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
  void AddModelEvent(int slot, const TEventBase& event);
  void LoseEvent(int slot, const TEventBase& event, const std::string* left);
  std::vector<std::string> WatchedFiles() const;
  void CheckLoadedRecords(int slot);
  void CheckLoadedEvents(int slot);
  void CheckRing(int slot, bool all = true);
  void CheckDays(int slot, const char* when);
  void CheckFiles();
  void CheckFileNames();
  void CheckEventFiles(int slot, const std::map<std::pair<int64_t, std::string>, int>& inFiles);
  void CheckMemo(int slot, std::string_view line, TDateTime time, int64_t closedSeq,
                 const std::string& where);
  void Met(const char* kind) {
    if (met_.insert(kind).second && opt_.Verbose) std::printf("  met: %s\n", kind);
  }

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
  int csvFragments_[kRoomSlots] = {};      // record CSV lines a power cut left torn
  int64_t seq_ = 0;                        // counts event additions and 23:55 closings
  bool stop_ = false;                      // a violation with StopAtFirst
  std::set<std::string> met_;              // kinds of the fault mix met
  int64_t downLocalMs_ = 0;                // the local clock when the process last ended
  int64_t ringMarks_[kRoomSlots][2] = {};  // ring ends at the last check of positions
  int64_t ringDay_[kRoomSlots] = {};       // the local day of the last check of every position
  int64_t lastStepMs_ = 0;                 // the local clock at the previous step
  int namesChecked_ = 0;  // the month (yyyymm) whose files' lines were last checked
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
  for (int s = 0; s < kRoomSlots; ++s) {
    room_[s].FirstPeriod = first;
    room_[s].Periods.assign(count, TPeriodInfo{});
    if (s >= 1 && s <= kRooms) room_[s].Values.assign(count, TPeriodValues{});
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
  p.Host.BeginLoad = [this] { p_->LoadStep = 0; };
  p.Host.Network = [this] { p_->Listening = true; };
  p.Host.EverySecond = [this] { EverySecond(); };
  p.Host.LoadedSecond = [this] { LoadedSecond(); };
  steps_ = 0;
  setupStep_ = 0;
  setupPending_ = false;
  for (TRoomModel& m : room_) {
    std::fill(std::begin(m.Received), std::end(m.Received), false);
    m.Open.clear();
    m.PrevTop = 0;
  }
  ++report_.Restarts;
  lastStepMs_ = 0;
  if (downLocalMs_ != 0) {
    const TDateParts down = DecodeDateTime(static_cast<double>(downLocalMs_) / kMsPerDay);
    const TDateParts up = DecodeDateTime(clock_.Now());
    if (up.Month != down.Month || up.Year != down.Year) Met("a month end while stopped");
    if (up.Year != down.Year) Met("a year end while stopped");
  }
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
          // A line whole before the cut stays, and stays the model's to find.
          const auto at = static_cast<uintmax_t>(line.data() - text.data());
          if (at + line.size() + 2 <= keep) return;
          if (!csv && line.starts_with("T,") && ParseMonthRecordLine(env_, line, rec)) {
            room_[slot].At(PeriodOfRecord(rec.Time)).Flags |= kTorn;
          } else if (!csv && line.starts_with("E,") && ParseMonthEventLine(env_, line, event)) {
            // Cut inside: the fragment may still read as the event with the start of its text.
            TEventBase left;
            if (at < keep &&
                ParseMonthEventLine(env_, std::string_view(text).substr(at, keep - at), left)) {
              LoseEvent(slot, event, &left.Text);
            } else {
              LoseEvent(slot, event, nullptr);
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

void TSeason::AddModelEvent(int slot, const TEventBase& event) {
  TModelEvent e;
  e.Date = event.Date;
  e.Minute = ToMilliseconds(event.Date) / kMinuteMs;
  e.Text = event.Text;
  e.Seq = ++seq_;
  room_[slot].Events.push_back(std::move(e));
}

// An event whose line a power cut took is gone from the files; one it cut short may read as the
// start of its text.
void TSeason::LoseEvent(int slot, const TEventBase& event, const std::string* left) {
  const int64_t minute = ToMilliseconds(event.Date) / kMinuteMs;
  for (TModelEvent& e : room_[slot].Events) {
    if (e.Lost == 0 && e.Minute == minute && e.Text == event.Text) {
      e.Lost = left ? 2 : 1;
      if (left) e.Left = *left;
      return;
    }
  }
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
      LoseEvent(l.Slot, event, nullptr);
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
  if (files_.Mode() != TDiskMode::Ok) {
    Met(powerCut ? "a power cut while the disk is full" : "a restart while the disk is full");
  }
  if (powerCut) {
    TearFiles();
    LoseSpill();
  } else {
    // Ended as SIGTERM and the exit button end it: what waits gets a last try (what still cannot
    // be written stays in the spill file), and the log marks the end of the run.
    StopRecorder(env_, p.Stores.Pending);
  }
  if (files_.Mode() == TDiskMode::Ok) {
    std::string tail;
    ReadFileTail(GetLogFilePath(env_, clock_.Now()), 40, tail);
    const bool marked = tail.find("System Shutdown.") != std::string::npos;
    if (marked == powerCut) {
      Violation(powerCut ? "the log marks an end the power cut did not make"
                         : "the log does not end with \"System Shutdown.\"");
    }
  }
  downLocalMs_ = clock_.LocalMs();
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

// The start-up load's steps due before this tick. A step that reads a room's files takes a few
// ticks, as on a slow disk: sampling and closings go on between the steps, as in the program.
void TSeason::RunLoadSteps() {
  TProcess& p = *p_;
  if (p.LoadWait > 0) {
    --p.LoadWait;
    return;
  }
  while (p_ && p.LoadStep >= 0 && p.LoadWait == 0) {
    const int step = p.LoadStep++;
    TAcquisitionContext ctx{env_, p.Stores, p.State, p.Table, p.Receiver, p.Status};
    RunStartupLoadStep(ctx, step, p.LoadEvents, p.Host);
    AfterLoadStep(step);
    if (p.LoadStep >= kStartupLoadSteps) {
      p.LoadStep = -1;
    } else if (step > 0 && (step - 1) % 6 == 1) {
      p.LoadWait = static_cast<int>(Between(0, 30));
    }
  }
}

void TSeason::AfterLoadStep(int step) {
  if (step == 0 || step >= kStartupLoadSteps - 1) return;
  const int q = 1 + (step - 1) / 6;
  if ((step - 1) % 6 == 1) {
    CheckLoadedRecords(q);
  } else if ((step - 1) % 6 == 5) {
    CheckLoadedEvents(q);
  }
}

// Invariant: the loaded ring holds, position by position, the records the model saw closed (the
// very lines), an empty record for every period that closed none, and nothing else.
void TSeason::CheckLoadedRecords(int slot) {
  TRoomModel& m = room_[slot];
  const TRoomDat& store = p_->Stores.Dat(slot);
  CheckRing(slot);
  int shown = 0;
  for (int i = 1; i < kRingSize && shown < 3; ++i) {
    const TRecDat& rec = store.Rec[i];
    if (rec.Time == 0) continue;
    const int64_t k = PeriodOfRecord(rec.Time);
    const TPeriodInfo& info = m.At(k);
    if ((info.Flags & kTorn) != 0) continue;
    bool valid = false;
    for (const TItemStat& c : rec.Item) valid = valid || c.Valid == 1;
    const std::string what = "room " + std::to_string(slot) + " record " + Stamp(rec.Time);
    if (valid && (info.Flags & kClosed) == 0) {
      ++shown;
      Violation("the load added " + what + ", which was never closed");
    } else if (valid && info.Line != Hash(FormatMonthRecordLine(rec))) {
      ++shown;
      Violation("the load changed " + what + ": " + FormatMonthRecordLine(rec));
    } else if (!valid && (info.Flags & kHasData) != 0) {
      ++shown;
      Violation("the load lost " + what);
    }
  }
  CheckDays(slot, "after the load");
  // The load's empty record of the running period stands for it: nothing closes it again.
  const TDateTime top = store.Rec[1].Time;
  m.PrevTop = top;
  if (top != 0) m.LastClosed = std::max(m.LastClosed, PeriodOfRecord(top));
}

// Invariant: the loaded event list holds the events added within the months a load reads, each
// once with its text (at the minute the files keep).
void TSeason::CheckLoadedEvents(int slot) {
  TDateTime months[13];
  GetLoadMonths(clock_.Today(), months);
  const TDateParts last = DecodeDateTime(months[12]);
  const TDateTime to =
      last.Month == 12 ? EncodeDate(last.Year + 1, 1, 1) : EncodeDate(last.Year, last.Month + 1, 1);
  using TKey = std::pair<int64_t, std::string>;
  std::vector<TKey> expected;
  for (const TModelEvent& e : room_[slot].Events) {
    if (e.Date < months[0] || e.Date >= to || e.Lost == 1) continue;
    expected.emplace_back(e.Minute, e.Lost == 2 ? e.Left : e.Text);
  }
  std::sort(expected.begin(), expected.end());
  // The list keeps the newest entries it has room for.
  if (expected.size() > static_cast<size_t>(kEventCount)) {
    expected.erase(expected.begin(), expected.end() - kEventCount);
  }
  std::vector<TKey> loaded;
  for (const TEventBase& e : p_->Stores.RoomEvent[slot].Event) {
    if (e.Date != 0) loaded.emplace_back(ToMilliseconds(e.Date) / kMinuteMs, e.Text);
  }
  std::sort(loaded.begin(), loaded.end());
  if (loaded == expected) return;
  std::vector<TKey> missing;
  std::vector<TKey> extra;
  std::set_difference(expected.begin(), expected.end(), loaded.begin(), loaded.end(),
                      std::back_inserter(missing));
  std::set_difference(loaded.begin(), loaded.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  const auto name = [](const std::vector<TKey>& v) {
    return v.empty()
               ? std::string("-")
               : Stamp(static_cast<double>(v[0].first * kMinuteMs) / kMsPerDay) + " " + v[0].second;
  };
  Violation("the load of room " + std::to_string(slot) + "'s events: " +
            std::to_string(loaded.size()) + " loaded, " + std::to_string(expected.size()) +
            " added; missing " + std::to_string(missing.size()) + " (" + name(missing) +
            "), not added " + std::to_string(extra.size()) + " (" + name(extra) + ")");
}

// Invariant: ring position k holds the record of the period k - 1 periods before position 1's,
// down to the last record; no position after an empty one holds a record.
void TSeason::CheckRing(int slot, bool all) {
  const TRoomDat& store = p_->Stores.Dat(slot);
  ringMarks_[slot][0] = ToMilliseconds(store.Rec[1].Time);
  ringMarks_[slot][1] = ToMilliseconds(store.Rec[kRingLast].Time);
  if (store.Rec[1].Time == 0) return;
  const int64_t top = PeriodOfRecord(store.Rec[1].Time);
  for (int i = 2; i < kRingSize; ++i) {
    // Only the ends (where a shift or a jump shows first) unless every position is asked for.
    if (!all && i == 5 && store.Rec[kRingLast - 4].Time != 0) i = kRingLast - 4;
    const TDateTime t = store.Rec[i].Time;
    if (t == 0) {
      for (int j = i + 1; j < kRingSize; ++j) {
        if (store.Rec[j].Time == 0) continue;
        Violation("room " + std::to_string(slot) + " ring position " + std::to_string(j) + " " +
                  Stamp(store.Rec[j].Time) + " after the empty position " + std::to_string(i));
        return;
      }
      return;
    }
    if (PeriodOfRecord(t) != top - (i - 1)) {
      Violation("room " + std::to_string(slot) + " ring position " + std::to_string(i) + " holds " +
                Stamp(t) + ", " + std::to_string(i - 1) + " periods before position 1's " +
                Stamp(store.Rec[1].Time) + " expected");
      return;
    }
  }
}

// Invariant: the daily records of the dates the ring covers whole (before the live record's
// date) are the model's: the mean of the records' averages, the largest maximum and the smallest
// minimum (an extreme of exactly 0 counts as absent, the average always competes), and the first
// and last average of the date.
void TSeason::CheckDays(int slot, const char* when) {
  if (slot > kRooms) return;
  TRoomModel& m = room_[slot];
  const TRoomDat& store = p_->Stores.Dat(slot);
  if (store.Rec[1].Time == 0 || store.Rec[0].Time == 0) return;
  const int64_t liveDate = static_cast<int64_t>(std::floor(store.Rec[0].Time));
  const int64_t newest = PeriodOfRecord(store.Rec[1].Time);
  if (newest / 288 > liveDate) return;  // the clock stands behind the ring
  int oldestPos = kRingLast;
  while (oldestPos > 1 && store.Rec[oldestPos].Time == 0) --oldestPos;
  const int64_t oldest = PeriodOfRecord(store.Rec[oldestPos].Time);
  for (int64_t d = (oldest + 287) / 288; d < liveDate && d * 288 <= newest; ++d) {
    struct TItemDay {
      int Count = 0;
      double Sum = 0;
      double Max = 0;
      double Min = 0;
      float Start = 0;
      float End = 0;
    } day[kSentItems];
    bool torn = false;
    for (int64_t k = d * 288; k < d * 288 + 288; ++k) {
      const TPeriodInfo& info = m.At(k);
      const TPeriodValues* v = m.ValuesAt(k);
      // What a power cut left of a line is no record of the model's: the date is left out.
      torn = torn || (info.Flags & kTorn) != 0;
      if ((info.Flags & kClosed) == 0 || (info.Flags & kTorn) != 0 || v == nullptr) continue;
      for (int j = 0; j < kSentItems; ++j) {
        if ((v->Valid & (1u << j)) == 0) continue;
        TItemDay& a = day[j];
        const double avg = v->Avg[j];
        const double hi = v->Max[j] != 0 ? std::max<double>(v->Max[j], avg) : avg;
        const double lo = v->Min[j] != 0 ? std::min<double>(v->Min[j], avg) : avg;
        if (a.Count == 0) {
          a.Max = hi;
          a.Min = lo;
          a.Start = v->Avg[j];
        }
        a.Max = std::max(a.Max, hi);
        a.Min = std::min(a.Min, lo);
        a.Sum += avg;
        a.End = v->Avg[j];
        ++a.Count;
      }
    }
    if (torn) continue;
    bool any = false;
    for (const TItemDay& a : day) any = any || a.Count > 0;
    int n = 0;
    while (n < kDayCount && !(store.Day[n].Time == static_cast<double>(d))) ++n;
    const std::string name = "room " + std::to_string(slot) + " daily record " +
                             FormatDateTime("yyyy/mm/dd", static_cast<double>(d)) + " " + when;
    if (n == kDayCount) {
      if (any) Violation(name + ": missing");
      if (any) return;
      continue;
    }
    const TRecDat& got = store.Day[n];
    const TDayEdge& edge = store.Edge[n];
    for (int item = 0; item < kItemCount; ++item) {
      const int j =
          static_cast<int>(std::find(kSentItem, kSentItem + kSentItems, item) - kSentItem);
      const TItemDay a = j < kSentItems ? day[j] : TItemDay{};
      const TItemStat& c = got.Item[item];
      const float avg = a.Count > 0 ? static_cast<float>(a.Sum / a.Count) : 0.0f;
      const bool same = a.Count == 0 ? c.Valid == 0
                                     : c.Valid == 1 &&
                                           std::abs(c.Avg - avg) <= 1e-5f * (1 + std::abs(avg)) &&
                                           c.Max == static_cast<float>(a.Max) &&
                                           c.Min == static_cast<float>(a.Min) &&
                                           edge.Start[item] == a.Start && edge.End[item] == a.End;
      if (!same) {
        char text[256];
        std::snprintf(text, sizeof text,
                      ": item %d valid %d avg %g max %g min %g start %g end %g, model: %d records "
                      "avg %g max %g min %g start %g end %g",
                      item, c.Valid, c.Avg, c.Max, c.Min, edge.Start[item], edge.End[item], a.Count,
                      avg, a.Max, a.Min, a.Start, a.End);
        Violation(name + text);
        return;
      }
    }
  }
}

void TSeason::Tick() {
  TProcess& p = *p_;
  clock_.Advance(100);
  if (p.LoadStep >= 0) RunLoadSteps();
  const bool second = p.State.TickCount + 1 >= 10;
  if (second) BeforeSecond();
  TAcquisitionContext ctx{env_, p.Stores, p.State, p.Table, p.Receiver, p.Status};
  const auto t0 = std::chrono::steady_clock::now();
  RunAcquisitionTick(ctx, p.Host);
  if (!second) return;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  maxStepMs_ = std::max(maxStepMs_, ms);
  if (opt_.Verbose && ms > 50)
    std::printf("  %s step of %.0f ms\n", Stamp(clock_.Now()).c_str(), ms);
}

// Before the once-a-second step: the datagrams of the second arrive.
void TSeason::BeforeSecond() {
  TProcess& p = *p_;
  Deliver();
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
}

// Right after the step, as the program's own hook runs: the records it closed, the nightly
// daily records, then the disk watch and its band.
void TSeason::EverySecond() {
  TProcess& p = *p_;
  AfterStep();
  const int64_t now = clock_.LocalMs();
  const int64_t before = lastStepMs_;
  lastStepMs_ = now;
  if (before != 0 && now / kDayMs != before / kDayMs) {
    if (now - before > 2 * kSecondMs) Met("a jump across midnight");
    // The nights passed in a jump: every room's daily records are built again.
    if (now / kPeriodMs - before / kPeriodMs >= 2) {
      for (int s = 1; s <= kRooms; ++s) CheckDays(s, "after a jump across midnight");
    }
  } else if (before != 0 && (now % kDayMs) / kHourMs == 0) {
    // The nightly rebuild of slot s runs in minute s + 1 past midnight.
    const int64_t minute = (now % kDayMs) / kMinuteMs;
    const int64_t previous = (before % kDayMs) / kMinuteMs;
    if (minute >= 2 && minute <= kRooms + 1 && previous == minute - 1) {
      CheckDays(static_cast<int>(minute - 1), "after the nightly rebuild");
    }
  }
  if (now % kDayMs / kMinuteMs == 30) {
    const TDateParts d = DecodeDateTime(clock_.Now());
    if (d.Day == 1 && d.Year * 100 + d.Month != namesChecked_) {
      namesChecked_ = d.Year * 100 + d.Month;
      CheckFileNames();
    }
  }
  const std::string band = StepDiskWatch(env_, p.Stores.Pending, p.Disk, p.DiskLevel);
  // The free space is looked at once a minute: the warning of little space may outlive the full
  // disk by that much, but the lines waiting for it go in within the second.
  if (files_.Mode() == TDiskMode::Ok) {
    p.BadDiskClosing = false;
    // (a retry comes a second after the last try: two steps at most).
    if (!band.starts_with("ディスク容量不足")) {
      p.FullBandSince = 0;
    } else if (++p.FullBandSince > 2) {
      Violation("the band says \"" + band + "\" while the disk takes every write");
    }
  } else if (p.BadDiskClosing && !band.starts_with("ディスク容量不足: 記録を書き込めません（")) {
    Violation("a closing could not write, and the band says \"" + band + "\"");
  }
}

// Once the load has finished: the alarms, whose events go through AddEvent.
void TSeason::LoadedSecond() {
  TProcess& p = *p_;
  EvaluateAlarms(p.Alarms, p.Table, p.Stores.RoomEst, p.AlarmEst, clock_.Now(), 0);
  for (int i = 0; i < p.Alarms.ChangeCount; ++i) {
    const TAlarmChange& change = p.Alarms.Changes[i];
    if (change.Event == kNoEvent) continue;
    TEventBase event;
    event.Date = clock_.Now();
    event.Text = FormatAlarmEvent(change, p.Stores.RoomEst[change.Slot]);
    AddEvent(p.Stores, env_, change.Slot, event);
    AddModelEvent(change.Slot, event);
  }
}

void TSeason::AfterStep() {
  for (int s = 1; s < kRoomSlots; ++s) {
    CheckNewRecords(s);
    // Positions move only when the newest or the oldest record changes: then the ends are
    // checked at once, and every position at the first such change of a day.
    const TRoomDat& store = p_->Stores.Dat(s);
    if (ToMilliseconds(store.Rec[1].Time) != ringMarks_[s][0] ||
        ToMilliseconds(store.Rec[kRingLast].Time) != ringMarks_[s][1]) {
      const int64_t day = clock_.LocalMs() / kDayMs;
      CheckRing(s, day != ringDay_[s]);
      ringDay_[s] = day;
    }
  }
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
  // The model's own values of the record, for the daily records.
  if (TPeriodValues* v = m.ValuesAt(k)) {
    *v = TPeriodValues{};
    for (int j = 0; j < kSentItems; ++j) {
      const TModelSum a =
          open != m.Open.end() ? open->second[static_cast<size_t>(kSentItem[j])] : TModelSum{};
      if (a.Count == 0) continue;
      v->Valid |= static_cast<uint8_t>(1u << j);
      v->Avg[j] = static_cast<float>(a.Sum / a.Count);
      v->Max[j] = static_cast<float>(a.Max);
      v->Min[j] = static_cast<float>(a.Min);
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
  const TDateParts parts = DecodeDateTime(rec.Time);
  if (parts.Hour == 23 && parts.Minute == 55) m.MemoSeq[k] = ++seq_;
  if (files_.Mode() != TDiskMode::Ok) p_->BadDiskClosing = true;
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
  const uint32_t changes = p.Stores.RoomEvent[s].Changes;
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
  // The events the change of state added (its date, as the grower entered it), oldest first.
  const auto added = static_cast<int>(p.Stores.RoomEvent[s].Changes - changes);
  for (int i = std::min(added, kEventCount) - 1; i >= 0; --i) {
    AddModelEvent(s, p.Stores.RoomEvent[s].Event[i]);
  }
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
    const int slot = static_cast<int>(Between(1, kRooms));
    AddEvent(p_->Stores, env_, slot, event);
    AddModelEvent(slot, event);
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
    // The first full disks of a run each meet what a seed would meet rarely: a restart, then a
    // power cut, while lines wait for the disk.
    if (!partial && opt_.RestartWhileFull && diskUntil_ - second_ > 300) {
      const int64_t at = second_ + Between(120, diskUntil_ - second_ - 60);
      if (opt_.Restarts && met_.count("a restart while the disk is full") == 0) {
        nextRestart_ = std::min(nextRestart_, at);
      } else if (opt_.PowerCuts && met_.count("a power cut while the disk is full") == 0) {
        nextCut_ = std::min(nextCut_, at);
      }
    }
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
  int plannedMonth = 0;  // the month whose end was last considered for a stop over it
  while (second_ < endSecond_ && !stop_) {
    if (!p_) {
      if (second_ >= upAt_) {
        StartProcess();
      } else {
        clock_.Advance(kSecondMs);
        ++second_;
        continue;
      }
    }
    if (p_->State.Loaded) RunFaults();
    // The last hour of a month: now and then (always at the year's end) the PC is off over it.
    if (opt_.Restarts && p_->State.Loaded && clock_.LocalMs() % kDayMs >= 23 * kHourMs) {
      const TDateParts now = DecodeDateTime(clock_.Now());
      const TDateParts soon = DecodeDateTime(clock_.Now() + 1.0 / 24);
      const int month = now.Year * 100 + now.Month;
      if (soon.Month != now.Month && month != plannedMonth) {
        plannedMonth = month;
        if (now.Month == 12 || Between(0, 2) == 0) {
          const int64_t toMidnight = (kDayMs - clock_.LocalMs() % kDayMs) / kSecondMs;
          Fault("stopped over the month's end");
          EndProcess(false);
          upAt_ = second_ + toMidnight + Between(60, 3 * 3600);
          continue;
        }
      }
    }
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
      // A full disk takes nothing: the power fails with lines waiting for it.
      const bool full = files_.Mode() == TDiskMode::Full;
      if ((grew || full) && (opt_.RestartWhileFull || diskUntil_ < 0)) {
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
  if (p_ && !stop_) {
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
  if (!stop_) CheckFiles();
  for (const char* kind :
       {"a restart while the disk is full", "a power cut while the disk is full",
        "a jump across midnight", "a month end while stopped", "a year end while stopped"}) {
    (met_.count(kind) != 0 ? report_.Met : report_.NotMet).push_back(kind);
  }
  if (opt_.RequireMix && !stop_) {
    for (const std::string& kind : report_.NotMet) Violation("the fault mix never met " + kind);
  }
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
// Invariant: the memo of a 23:55 record line names the day's events added before its closing,
// each once (their order is the list's, which a load sorts by date).
void TSeason::CheckMemo(int slot, std::string_view line, TDateTime time, int64_t closedSeq,
                        const std::string& where) {
  size_t pos = 0;
  for (int i = 0; i < 31 && pos != std::string_view::npos; ++i) pos = line.find(',', pos) + 1;
  const size_t end = line.rfind(',');
  if (pos == 0 || pos == std::string_view::npos || end == std::string_view::npos || end < pos)
    return;
  std::string_view field = line.substr(pos, end - pos);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  std::string memo;
  if (!Cp932ToUtf8(field, memo)) memo = std::string(field);
  const auto date = static_cast<int64_t>(std::floor(time));
  size_t length = 0;
  std::vector<const std::string*> texts;
  for (const TModelEvent& e : room_[slot].Events) {
    if (static_cast<int64_t>(std::floor(e.Date)) != date) continue;
    if (e.Lost != 0) return;  // a power cut took one of them: memory and files part ways
    if (e.Seq > closedSeq) continue;
    length += 1 + e.Text.size();
    texts.push_back(&e.Text);
  }
  bool same = length == memo.size();
  for (const std::string* text : texts) same = same && memo.find(" " + *text) != std::string::npos;
  if (!same) {
    Violation(where + ": the memo \"" + memo + "\", " + std::to_string(texts.size()) +
              " events of the day were added before it");
  }
}

// Invariant: every event added is in the files once with its text (one a power cut took may be
// missing, or there cut short), and the files hold no other event.
void TSeason::CheckEventFiles(int slot,
                              const std::map<std::pair<int64_t, std::string>, int>& inFiles) {
  std::map<std::pair<int64_t, std::string>, int> expected;
  std::map<std::pair<int64_t, std::string>, int> maybe;
  for (const TModelEvent& e : room_[slot].Events) {
    if (e.Lost == 0) {
      ++expected[{e.Minute, e.Text}];
    } else {
      ++maybe[{e.Minute, e.Text}];
      if (e.Lost == 2) ++maybe[{e.Minute, e.Left}];
    }
  }
  const auto count = [](const auto& map, const auto& key) {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
  };
  int shown = 0;
  for (const auto& [key, n] : expected) {
    const int got = count(inFiles, key);
    if ((got < n || got > n + count(maybe, key)) && shown++ < 3) {
      Violation("room " + std::to_string(slot) + " event " +
                Stamp(static_cast<double>(key.first * kMinuteMs) / kMsPerDay) + " " + key.second +
                ": " + std::to_string(got) + " times in the files, added " + std::to_string(n));
    }
  }
  for (const auto& [key, got] : inFiles) {
    if (count(expected, key) == 0 && got > count(maybe, key) && shown++ < 3) {
      Violation("room " + std::to_string(slot) + " event " +
                Stamp(static_cast<double>(key.first * kMinuteMs) / kMsPerDay) + " " + key.second +
                ": in the files, never added");
    }
  }
}

// Invariant, checked early in every month: every line of a monthly file is of the month the file
// is named after, by its own time ("T,yyyy/mm/dd hh:nn,..." or "E,yyyy/mm/dd hh:nn,...").
void TSeason::CheckFileNames() {
  for (const auto& entry : fs::directory_iterator(GetRcdFolder(env_))) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("Room") || !name.ends_with(".TDB") || name.size() < 15) continue;
    const std::string month =
        name.substr(name.size() - 10, 4) + "/" + name.substr(name.size() - 6, 2);
    std::string text;
    ReadWholeFile(entry.path().string(), text);
    bool bad = false;
    ForEachLine(text, [&](std::string_view line) {
      if (bad || line.size() < 9 || (line[0] != 'T' && line[0] != 'E') || line[1] != ',') return;
      if (line.substr(2, 7) != month) {
        bad = true;
        Violation(name + " " + std::string(line.substr(0, 18)) + ": a line of another month");
      }
    });
  }
}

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
    std::map<std::pair<int64_t, std::string>, int> events;
    int64_t last = INT64_MIN;
    int shown = 0;
    for (const fs::path& path : months) {
      std::string text;
      ReadWholeFile(path.string(), text);
      // Every line belongs to the month the file is named after, by its own time.
      const std::string name = path.filename().string();
      const int fileMonth = std::atoi(name.substr(prefix.size(), 6).c_str());
      const auto monthOf = [](TDateTime t) {
        const TDateParts d = DecodeDateTime(t);
        return d.Year * 100 + d.Month;
      };
      ForEachLine(text, [&](std::string_view line) {
        TRecDat rec;
        TEventBase event;
        if (line.starts_with("E,") && ParseMonthEventLine(env_, line, event)) {
          ++events[{ToMilliseconds(event.Date) / kMinuteMs, event.Text}];
          if (monthOf(event.Date) != fileMonth && shown++ < 5) {
            Violation(name + " " + std::string(line.substr(0, 18)) + ": an event of another month");
          }
          return;
        }
        if (!line.starts_with("T,") || !ParseMonthRecordLine(env_, line, rec)) return;
        if (monthOf(rec.Time) != fileMonth && shown++ < 5) {
          Violation(name + " " + std::string(line.substr(0, 18)) + ": a record of another month");
        }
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
    CheckEventFiles(s, events);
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
      if (k < m.CsvFrom) {
        if (bad++ < 3) Violation(where + ": a record of an earlier cultivation");
      } else if ((flags & kClosed) == 0 || (flags & kForCsv) == 0) {
        if (bad++ < 3) Violation(where + ": a record not closed while cultivating");
      } else if (info.Values != Hash(ValuesPart(line, 1))) {
        if (bad++ < 3) Violation(where + ": values differ from the monthly file's");
      }
      const auto memoSeq = m.MemoSeq.find(k);
      if (memoSeq != m.MemoSeq.end()) CheckMemo(s, line, t, memoSeq->second, where);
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
  if (o.RequireMix) c += " --require-mix";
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
