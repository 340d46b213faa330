// SPDX-License-Identifier: MIT
// The acquisition cycle on a disk that fills up and gets room again: nothing is lost, no line is
// torn, and what waited goes into the files in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/acquisition_cycle.h"
#include "base/date_format.h"
#include "base/file_io.h"
#include "base/file_layer.h"
#include "base/text_encoding.h"
#include "settings/room_state.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/pending_spill.h"
#include "store/record_csv.h"
#include "store/system_log.h"
#include "support/faulty_files.h"
#include "support/test_env.h"
#include "support/text_lines.h"
#include "views/add_event.h"

namespace velk {
namespace {

using test::Fields;
using test::Lines;

// The times of the record lines ("T," lines of a monthly file, or lines of a record CSV file
// from the fifth on), each checked to be whole: 33 fields, the last one empty.
std::vector<std::string> WholeRecordTimes(const std::vector<std::string>& lines, bool month) {
  std::vector<std::string> times;
  for (size_t i = month ? 0 : 4; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (month && l.rfind("T,", 0) != 0) continue;
    EXPECT_EQ(Fields(l), 33) << l;
    EXPECT_EQ(l.back(), ',') << l;
    times.push_back(l.substr(month ? 2 : 0, 16));
  }
  return times;
}

// One run of the monitoring process: room 1 cultivating (monthly and record CSV files), room 2
// paused (monthly file only), its spill file in `spill`. A restart drops it and starts another.
struct Process {
  Process(test::TestEnv& t, const std::string& spill) : t(t) {
    for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, stores.RoomEst[n]);
    stores.RoomEst[1].Use = kUseCultivating;
    stores.RoomEst[2].Use = kUsePaused;
    stores.Pending.SpillPath = spill;
    ClearCCMTable(table);
    SetupCCMTable(table, stores.RoomEst);
    rx.Env = &t.env;
    rx.Table = &table;
    state.LastMinute = DecodeDateTime(t.env.Now()).Minute;
  }
  // The start-up load, in the order of the monitor window's steps.
  void Load() {
    ResumePendingWrites(t.env, stores.Pending);
    for (int q = 1; q <= 2; ++q) {
      TMonthEventLines lines;
      ClearRoomRecords(stores.Dat(q));
      LoadRoomRecords(t.env, q, stores.Dat(q), &lines, &stores.Pending);
      ClearRoomEvents(stores.RoomEvent[q]);
      LoadRoomEvents(t.env, q, stores.RoomEvent[q], &lines);
    }
  }
  // Once-a-second steps up to the first second of hh:mm, with a reading every minute.
  void RunTo(int h, int m, int s = 0) {
    const TDateTime end = EncodeDateTime(2020, 11, 13, h, m, s, 400);
    while (t.env.Now() < end) {
      t.clock.Set(t.env.Now() + 1.0 / 86400);
      const TDateParts p = DecodeDateTime(t.env.Now());
      if (p.Second == 0) StoreCCMValue(table, "InAirTemp", 20 + p.Minute / 10.0, 1, 0, 0);
      RunSecondStep(ctx);
    }
  }
  // The ring's records with a value, oldest first, as monthly lines.
  std::vector<std::string> RingLines(int slot) {
    std::vector<std::string> lines;
    for (int i = kRingLast; i >= 1; --i) {
      const TRecDat& r = stores.Dat(slot).Rec[i];
      if (r.Time != 0 && r.Item[kAirTemperature].Valid == 1) {
        lines.push_back(FormatMonthRecordLine(r));
      }
    }
    return lines;
  }

  test::TestEnv& t;
  TStores stores;
  TAcquisitionState state;
  TLiveValueTable table;
  TCCMReceiver rx;
  TSystemSts sts;
  TAcquisitionContext ctx{t.env, stores, state, table, rx, sts};
};

// A monitoring process in miniature over a temporary folder whose disk can fill up, and the
// user's runtime folder beside it.
struct Rig {
  Rig() : t(EncodeDateTime(2020, 11, 13, 9, 59, 30)) {
    EnsureFolders(t.env);
    Restart();
    EXPECT_TRUE(CreateRecordCsv(t.env, 1, p->stores.RoomEst[1]));
    t.env.Files = &files;
  }
  void Restart() { p = std::make_unique<Process>(t, Spill()); }
  std::string Spill() const { return PendingSpillPath(runtime.Path(), t.env.AppFolder); }

  std::vector<std::string> MonthLines(int slot) {
    return Lines(test::ReadFile(GetMonthFilePath(t.env, slot, t.env.Now())));
  }
  std::vector<std::string> CsvLines(int slot = 1) {
    std::string utf8;
    Cp932ToUtf8(test::ReadFile(GetRecordCsvPath(t.env, slot)), utf8);
    return Lines(utf8);
  }

  test::TestEnv t;
  test::TempFolder runtime;
  test::FaultyFiles files;
  std::unique_ptr<Process> p;
};

TEST(DiskFullCycle, RecordsAndEventsWaitInOrderAndNoLineIsTorn) {
  const struct {
    const char* name;
    int64_t room;          // bytes left when the disk fills
    bool refuseTruncate;   // a cut that fails until the disk has room again
    bool resumeByClosing;  // else by the retry within a second of space coming back
    bool csvFirst;         // the record CSV file is the first that fails, not the monthly file
  } cases[] = {
      {"no space at all", 0, false, true, false},
      {"writes cut short", 150, false, false, true},
      {"cut short and not cut back", 150, true, true, true},
  };
  const std::vector<std::string> all = {"2020/11/13 10:00", "2020/11/13 10:05", "2020/11/13 10:10",
                                        "2020/11/13 10:15", "2020/11/13 10:20"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = std::make_unique<Rig>();
    rig->p->RunTo(10, 0);
    rig->files.Room = c.room;
    rig->files.RefuseTruncate = c.refuseTruncate;
    rig->p->RunTo(10, 12);
    AddEvent(rig->p->stores, rig->t.env, 1, TEventBase{rig->t.env.Now(), "灌水", {}});
    rig->p->RunTo(10, 15);
    EXPECT_TRUE(rig->p->stores.Pending.Failing());
    EXPECT_EQ(rig->p->stores.Pending.Folder,
              c.csvFirst ? rig->t.env.AppFolder : GetRcdFolder(rig->t.env) + "/");
    // While the disk is full the files hold whole lines only.
    for (const std::string& l : rig->MonthLines(1)) EXPECT_EQ(l.back(), ',') << l;
    for (const std::string& l : rig->CsvLines()) EXPECT_EQ(l.back(), ',') << l;

    rig->files.Room = -1;
    rig->files.RefuseTruncate = false;
    if (c.resumeByClosing) {
      rig->p->RunTo(10, 20);
    } else {
      // A restart soon after space is back must find what waited in the files already.
      rig->p->RunTo(10, 15, 2);
      EXPECT_FALSE(rig->p->stores.Pending.Failing());
      rig->p->RunTo(10, 20);
    }
    EXPECT_FALSE(rig->p->stores.Pending.Failing());
    EXPECT_TRUE(rig->p->stores.Pending.Folder.empty());
    const std::vector<std::string> month = rig->MonthLines(1);
    EXPECT_EQ(WholeRecordTimes(month, true), all);
    EXPECT_EQ(WholeRecordTimes(rig->MonthLines(2), true), all);
    EXPECT_EQ(WholeRecordTimes(rig->CsvLines(), false), all);
    int events = 0;
    for (const std::string& l : month) events += l == "E,2020/11/13 10:12,\"灌水\",";
    EXPECT_EQ(events, 1);
    // The lines hold the records of the ring, each with the values of its own period.
    std::vector<std::string> records;
    for (const std::string& l : month) {
      if (l[0] == 'T') records.push_back(l);
    }
    ASSERT_EQ(records.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(records[static_cast<size_t>(i)],
                FormatMonthRecordLine(rig->p->stores.Dat(1).Rec[5 - i]));
    }
    EXPECT_EQ(rig->p->stores.Dat(1).Rec[3].Item[kAirTemperature].Max, 20.9f);
  }
}

TEST(DiskFullCycle, WaitingLinesOutliveARestart) {
  // Restarted while the disk is still full (then the records of the restart's period wait
  // behind those of the run before), or after space is back.
  for (const bool fullAtStart : {true, false}) {
    SCOPED_TRACE(fullAtStart ? "still full" : "space back");
    Rig rig;
    rig.p->RunTo(10, 0);
    rig.files.Room = 0;
    rig.p->RunTo(10, 12);
    AddEvent(rig.p->stores, rig.t.env, 1, TEventBase{rig.t.env.Now(), "灌水", {}});
    rig.p->RunTo(10, 15, 30);
    ASSERT_TRUE(rig.p->stores.Pending.Failing());
    EXPECT_TRUE(FileExists(rig.Spill()));
    const std::vector<std::string> before = rig.p->RingLines(1);
    ASSERT_EQ(before.size(), 3u);  // 10:05 to 10:15; 10:00 had no reading yet

    rig.Restart();
    // Down for four minutes; the new run's first steps, before its load, close 10:20.
    rig.t.clock.Set(EncodeDateTime(2020, 11, 13, 10, 19, 58));
    if (!fullAtStart) rig.files.Room = -1;
    rig.p->RunTo(10, 20, 1);
    rig.p->Load();
    // The new run holds what the old one did, from the files or from what still waits.
    EXPECT_EQ(rig.p->RingLines(1), before);
    EXPECT_EQ(rig.p->stores.RoomEvent[1].Event[0].Text, "灌水");
    EXPECT_EQ(rig.p->stores.Pending.Failing(), fullAtStart);
    rig.p->RunTo(10, 25, 30);
    rig.files.Room = -1;
    rig.p->RunTo(10, 31);
    EXPECT_FALSE(rig.p->stores.Pending.Failing());
    EXPECT_FALSE(FileExists(rig.Spill()));
    // Every period once, in order, whole.
    const std::vector<std::string> all = {
        "2020/11/13 10:00", "2020/11/13 10:05", "2020/11/13 10:10", "2020/11/13 10:15",
        "2020/11/13 10:20", "2020/11/13 10:25", "2020/11/13 10:30"};
    const std::vector<std::string> month = rig.MonthLines(1);
    EXPECT_EQ(WholeRecordTimes(month, true), all);
    EXPECT_EQ(WholeRecordTimes(rig.MonthLines(2), true), all);
    EXPECT_EQ(WholeRecordTimes(rig.CsvLines(), false), all);
    int events = 0;
    for (const std::string& l : month) events += l == "E,2020/11/13 10:12,\"灌水\",";
    EXPECT_EQ(events, 1);
  }
}

// A disk whose block for the monthly file's next line is gone while the record CSV file's last
// block still has room: appends to the monthly files fail, the others go in.
class MonthFilesFull final : public FileLayer {
 public:
  bool Append(const std::string& path, std::string_view data) const override {
    return !path.ends_with(".TDB") && real_.Append(path, data);
  }
  bool WriteWhole(const std::string& path, std::string_view data) const override {
    return real_.WriteWhole(path, data);
  }
  bool Truncate(const std::string& path, uint64_t size) const override {
    return real_.Truncate(path, size);
  }
  bool FreeBytes(const std::string& folder, uint64_t& bytes) const override {
    return real_.FreeBytes(folder, bytes);
  }

 private:
  RealFileLayer real_;
};

// A reboot while the disk is full clears the runtime folder and the spill file in it: the monthly
// file's line of the last closing is lost, while the record CSV file holds it. A run started
// again within that closing's minute does not close the period a second time.
TEST(DiskFullCycle, ARebootWhileFullClosesNoPeriodTheRecordFileHoldsAgain) {
  Rig rig;
  rig.p->RunTo(10, 0);
  MonthFilesFull monthFull;
  rig.t.env.Files = &monthFull;
  rig.p->RunTo(10, 5, 10);
  ASSERT_TRUE(rig.p->stores.Pending.Failing());
  ASSERT_TRUE(DeleteFile(rig.Spill()));
  rig.Restart();
  rig.p->state.LastMinute = 0;  // as a new process starts: its first step in 10:05 is a closing's
  rig.p->RunTo(10, 5, 20);
  rig.p->Load();
  rig.t.env.Files = &rig.files;
  rig.p->RunTo(10, 10, 30);

  EXPECT_FALSE(rig.p->stores.Pending.Failing());
  const std::vector<std::string> csv = rig.CsvLines();
  EXPECT_EQ(WholeRecordTimes(csv, false),
            (std::vector<std::string>{"2020/11/13 10:00", "2020/11/13 10:05", "2020/11/13 10:10"}));
  // The 10:05 line kept is the one with the period's readings (air temperature after the time
  // and the three fields of the solar radiation).
  ASSERT_EQ(csv.size(), 7u);
  EXPECT_EQ(csv[5].rfind("2020/11/13 10:05,,,,2", 0), 0u) << csv[5];
  // The ring gives the period one place, empty where the monthly file lost its line.
  const TRoomDat& store = rig.p->stores.Dat(1);
  EXPECT_EQ(FormatDateTime(kFmtRecordTime, store.Rec[1].Time), "2020/11/13 10:10");
  EXPECT_EQ(FormatDateTime(kFmtRecordTime, store.Rec[2].Time), "2020/11/13 10:05");
  EXPECT_EQ(FormatDateTime(kFmtRecordTime, store.Rec[3].Time), "2020/11/13 10:00");
}

// A cultivation begun while the disk is full: the record file's header waits before the records,
// so that the file reads as one made at the start.
TEST(DiskFullCycle, ACultivationBegunOnAFullDiskGetsItsHeaderFirst) {
  Rig rig;
  rig.p->RunTo(10, 0);
  rig.files.Room = 0;
  TStores& stores = rig.p->stores;
  BeginCultivation(stores, rig.t.env, 2, RoomEditsOf(stores.RoomEst[2]));
  rig.p->RunTo(10, 10, 30);  // closes 10:05 and 10:10 while full
  EXPECT_FALSE(FileExists(GetRecordCsvPath(rig.t.env, 2)));
  rig.files.Room = -1;
  rig.p->RunTo(10, 11);
  EXPECT_FALSE(stores.Pending.Failing());
  const std::vector<std::string> csv = rig.CsvLines(2);
  ASSERT_GE(csv.size(), 4u);
  EXPECT_EQ(csv[0], "," + stores.RoomEst[2].Name + ",");
  EXPECT_EQ(WholeRecordTimes(csv, false),
            (std::vector<std::string>{"2020/11/13 10:05", "2020/11/13 10:10"}));
}

}  // namespace
}  // namespace velk
