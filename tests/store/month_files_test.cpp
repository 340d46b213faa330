// SPDX-License-Identifier: MIT
#include "store/month_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "base/date_format.h"
#include "base/file_io.h"
#include "base/number_format.h"
#include "store/record_csv.h"
#include "store/record_ring.h"
#include "store/record_stats.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

// A monthly file kept with the tests; the two tests that copy it into place state in their
// expectations what it must yield.
constexpr char kFixture[] = VELK_FIXTURES "/store/month_blank_line_torn_end.TDB";

// Times are compared as this text, so seconds and milliseconds drop out: 09:05:00.400 shows as
// "2020/11/13 09:05".
std::string Text(TDateTime t) {
  return FormatDateTime(kFmtRecordTime, t);
}

// The log file is picked by the env clock, so a test with a fixed clock always reads the same
// day's file.
std::string LogText(const test::TestEnv& t) {
  return test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
}

// The search resumes one byte after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The record starts zeroed, so kCO2 keeps Valid 0. Item n gets Avg base + 0.1n, Max half a unit
// above it and Min base - 0.3; with base 1 and n 2 that is 1.2, 1.7 and 0.7.
TRecDat Sample(TDateTime time, float base) {
  TRecDat r{};
  r.Time = time;
  for (int n = 0; n < kItemCount; ++n) {
    if (n == kCO2) continue;  // one invalid item in every record
    r.Item[n] = {1, base + 0.1f * n, base + 0.1f * n + 0.5f, base - 0.3f};
  }
  return r;
}

// Valid is compared for every item, but values only where `want` is valid, so whatever a parser
// leaves in an invalid cell is not checked. The floats are compared exactly, so a round trip must
// lose no bit.
void ExpectSameCells(const TRecDat& got, const TRecDat& want) {
  for (int n = 0; n < kItemCount; ++n) {
    EXPECT_EQ(got.Item[n].Valid, want.Item[n].Valid) << n;
    if (!want.Item[n].Valid) continue;
    EXPECT_EQ(got.Item[n].Avg, want.Item[n].Avg) << n;
    EXPECT_EQ(got.Item[n].Max, want.Item[n].Max) << n;
    EXPECT_EQ(got.Item[n].Min, want.Item[n].Min) << n;
  }
}

// The month comes from the time passed in: 23:55 on 31 December still goes to the December file.
// Room 6 must throw std::out_of_range.
TEST(MonthFiles, FileNamesFollowTheMonthOfTheLine) {
  test::TestEnv t;
  const std::string rcd = GetRcdFolder(t.env) + "/";
  EXPECT_EQ(GetMonthFilePath(t.env, 1, EncodeDateTime(2020, 12, 31, 23, 55)),
            rcd + "Room1_202012.TDB");
  EXPECT_EQ(GetMonthFilePath(t.env, 1, EncodeDateTime(2021, 1, 1, 0, 0)), rcd + "Room1_202101.TDB");
  EXPECT_EQ(GetMonthFilePath(t.env, 2, EncodeDateTime(2020, 11, 13, 9, 5)),
            rcd + "Room2_202011.TDB");
  EXPECT_THROW(GetMonthFilePath(t.env, 6, 1.0), std::out_of_range);
}

// The first of the 13 months is the month a year before `today`, the last is today's month, and
// each later entry must be a later time.
TEST(MonthFiles, ThirteenMonthsFromTheDateAYearBefore) {
  struct Case {
    TDateTime today;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {EncodeDate(2020, 11, 13), "2019/11", "2020/11"},
      {EncodeDate(2021, 3, 1), "2020/03", "2021/03"},  // 365 days back across a 29 February
      {EncodeDate(2021, 1, 15), "2020/01", "2021/01"},
  };
  for (const Case& c : cases) {
    TDateTime months[13];
    GetLoadMonths(c.today, months);
    EXPECT_EQ(FormatDateTime("yyyy/mm", months[0]), c.first);
    EXPECT_EQ(FormatDateTime("yyyy/mm", months[12]), c.last);
    for (int i = 1; i < 13; ++i) EXPECT_GT(months[i], months[i - 1]);
  }
}

// Each float is widened and written with up to 15 significant digits, so 0.6f appears as
// 0.600000023841858. Each invalid item is three empty fields, and every field, the last included,
// is followed by a comma.
TEST(MonthFiles, RecordLinesAreWrittenInTheGeneralForm) {
  TRecDat r{};
  r.Time = EncodeDateTime(2020, 11, 13, 9, 5, 0, 400);
  r.Item[0] = {1, 0.5f, 0.6f, 0.4f};
  r.Item[1] = {1, 23.6f, 24, 23.2f};
  EXPECT_EQ(FormatMonthRecordLine(r),
            "T,2020/11/13 09:05,0.5,0.600000023841858,0.400000005960464,23.6000003814697,24,"
            "23.2000007629395,,,,,,,,,,,,,,,,,,,,,,,,,");
  // Event text is always quoted and its inner quotes doubled, so a comma inside the text does not
  // split the line.
  TEventBase e{EncodeDateTime(2020, 11, 13, 9, 12), "定植日, 畝1", {}};
  EXPECT_EQ(FormatMonthEventLine(e), "E,2020/11/13 09:12,\"定植日, 畝1\",");
  e.Text = "苗\"A\"定植 2株";
  EXPECT_EQ(FormatMonthEventLine(e), "E,2020/11/13 09:12,\"苗\"\"A\"\"定植 2株\",");
}

// `cells` lists the valid items only; every other item must come back as all zeros.
TEST(MonthFiles, RecordLinesParse) {
  test::TestEnv t;
  struct Case {
    const char* line;
    bool ok;
    std::map<int, TItemStat> cells;  // the valid ones
  };
  const Case cases[] = {
      {"T,2020/11/13 09:05,21.5,,,", true, {{0, {1, 21.5f, 0, 0}}}},
      // Torn by a power cut: the field without its "," is not read.
      {"T,2020/11/13 09:05,21.5,22.5,23", true, {{0, {1, 21.5f, 22.5f, 0}}}},
      {"T,2020/11/13 09:0", false, {}},
      {"T,2020/11/13 09:05,,,,1,x,-3,", true, {{1, {1, 1, 0, -3}}}},
      {"T,2020/11/13 09:05,\"2.5\",,,", true, {{0, {1, 2.5f, 0, 0}}}},
      {"T,2020/11/13 09:05,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,9,9,9,", true, {}},  // beyond item 9
      {"T,2020/11/13 09:05,1e2,,,", true, {{0, {1, 100, 0, 0}}}},
      // Beyond single precision: not converted, like any unreadable number.
      {"T,2020/11/13 09:05,1e39,3.5,-1e39,1e39,\"-4e38\",1e300,", true, {{0, {1, 0, 3.5f, 0}}}},
      {"T,2020/11/13 09:05,3.4028234e38,,,", true, {{0, {1, 3.4028234e38f, 0, 0}}}},
      {"T,2020/11/31 09:05,1,2,3,", false, {}},
      {"T,,1,2,3,", false, {}},
      {"T,0:0:12,1,2,3,", false, {}},  // a time of day without a date
      {"T", false, {}},
  };
  for (const Case& c : cases) {
    TRecDat r;
    // This cell is filled before each parse to show that the parse clears the whole record first.
    r.Item[5] = {1, 7, 7, 7};  // cleared first
    ASSERT_EQ(ParseMonthRecordLine(t.env, c.line, r), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(Text(r.Time), "2020/11/13 09:05") << c.line;
    for (int n = 0; n < kItemCount; ++n) {
      const auto it = c.cells.find(n);
      const TItemStat want = it == c.cells.end() ? TItemStat{0, 0, 0, 0} : it->second;
      EXPECT_EQ(r.Item[n].Valid, want.Valid) << c.line << " item " << n;
      EXPECT_EQ(r.Item[n].Avg, want.Avg) << c.line << " item " << n;
      EXPECT_EQ(r.Item[n].Max, want.Max) << c.line << " item " << n;
      EXPECT_EQ(r.Item[n].Min, want.Min) << c.line << " item " << n;
    }
  }
  // A full sample written and read back must give the same floats: 15 significant digits are
  // enough to recover each one exactly.
  TRecDat full = Sample(EncodeDateTime(2020, 11, 13, 9, 5), 23.6f), back;
  ASSERT_TRUE(ParseMonthRecordLine(t.env, FormatMonthRecordLine(full), back));
  ExpectSameCells(back, full);
}

// A quoted text runs to its closing quote, an unquoted one to the first comma, and a line with no
// text field gives an empty text.
TEST(MonthFiles, EventLinesParse) {
  test::TestEnv t;
  struct Case {
    const char* line;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"E,2020/11/13 09:12,\"定植日\",", true, "定植日"},
      {"E,2020/11/13 09:12,\"a, b\",", true, "a, b"},
      {"E,2020/11/13 09:12,\"苗\"\"A\"\"定植 2株\",", true, "苗\"A\"定植 2株"},
      {"E,2020/11/13 09:12,\"\"\"\",", true, "\""},
      // Written before quotes were doubled: still whole.
      {"E,2020/11/13 09:12,\"say \"hi\", now\",", true, "say \"hi\", now"},
      {"E,2020/11/13 09:12,\"torn \"", true, "torn "},
      {"E,2020/11/13 09:12,plain,more,", true, "plain"},
      {"E,2020/11/13 09:12", true, ""},
      {"E,13/11/2020 09:12,\"x\",", false, ""},
      {"E,0:0:12,\"x\",", false, ""},
  };
  for (const Case& c : cases) {
    TEventBase e;
    // The text is set first so that an empty expected text shows the parse overwrote it.
    e.Text = "old";
    ASSERT_EQ(ParseMonthEventLine(t.env, c.line, e), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(Text(e.Date), "2020/11/13 09:12") << c.line;
    EXPECT_EQ(e.Text, c.text) << c.line;
  }
}

// The clock is 09:17, and Rec[0] is the grid slot after it, 09:20; older slots follow five minutes
// apart, and Rec[5] being empty shows that nothing older was loaded.
TEST(MonthFiles, ABlankLineATornLineAndAMarkDoNotLoseRecords) {
  test::TestEnv t(EncodeDateTime(2020, 11, 13, 9, 17));
  ASSERT_TRUE(EnsureFolders(t.env));
  const std::string path = GetMonthFilePath(t.env, 1, t.env.Now());
  test::WriteFile(path, test::ReadFile(kFixture));

  TRoomDatPtr store = NewRoomDat();
  EXPECT_TRUE(LoadRoomRecords(t.env, 1, *store));
  const char* want[] = {"09:20", "09:15", "09:10", "09:05", "09:00"};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(FormatDateTime("hh:nn", store->Rec[k].Time), want[k]);
  EXPECT_EQ(store->Rec[5].Time, 0);
  EXPECT_EQ(store->Rec[4].Item[0].Avg, 20.5f);
  // In this record the Max field could not be read and stays 0, while Min in the same cell is
  // still read.
  EXPECT_EQ(store->Rec[2].Item[0].Max, 0);  // "x" skipped
  EXPECT_EQ(store->Rec[2].Item[0].Min, 21.5f);
  EXPECT_EQ(store->Rec[1].Item[0].Avg, 23);  // the torn last line still reads

  // An append after the torn line closes it first.
  TRecDat next = Sample(EncodeDateTime(2020, 11, 13, 9, 20), 1);
  // The file ends inside a line, so the append writes CR LF before the new line; the check finds
  // the old tail directly followed by it.
  ASSERT_TRUE(AppendMonthRecord(t.env, 1, next));
  const std::string bytes = test::ReadFile(path);
  EXPECT_NE(bytes.find("23,23,23,\r\nT,2020/11/13 09:20,"), std::string::npos);
  // Now the file ends in CR LF, so a second append adds only the line itself.
  ASSERT_TRUE(AppendMonthRecord(t.env, 1, next));
  EXPECT_EQ(test::ReadFile(path), bytes + FormatMonthRecordLine(next) + "\r\n");

  TRoomEventDat events;
  // The same file also gives its single event line.
  EXPECT_TRUE(LoadRoomEvents(t.env, 1, events));
  EXPECT_EQ(events.Event[0].Text, "定植日");
  EXPECT_EQ(events.Count, 1);
}

// Each pair is the file's tail before the append and what must come before the new line. A lone LF
// is kept, a lone CR gets its LF, and CR LF is left alone. A tail with no line end gets CR LF. An
// empty `existing` writes no file at all, so the append must create it.
TEST(MonthFiles, AnAppendCompletesALastLineEndInsteadOfAddingOne) {
  const std::string line = FormatMonthRecordLine(Sample(EncodeDateTime(2020, 11, 13, 9, 5), 1));
  for (const auto& [existing, want] :
       {std::pair<std::string, std::string>{"E,2020/11/13 09:00,\"a\",\n",
                                            "E,2020/11/13 09:00,\"a\",\n"},
        {"E,2020/11/13 09:00,\"a\",\r", "E,2020/11/13 09:00,\"a\",\r\n"},
        {"E,2020/11/13 09:00,\"a\",\r\n", "E,2020/11/13 09:00,\"a\",\r\n"},
        {"E,2020/11/13 09:00,\"a", "E,2020/11/13 09:00,\"a\r\n"},
        {"", ""}}) {
    test::TestEnv t;
    ASSERT_TRUE(EnsureFolders(t.env));
    const std::string path = GetMonthFilePath(t.env, 1, t.env.Now());
    if (!existing.empty()) test::WriteFile(path, existing);
    ASSERT_TRUE(AppendMonthRecord(t.env, 1, Sample(EncodeDateTime(2020, 11, 13, 9, 5), 1)));
    EXPECT_EQ(test::ReadFile(path), want + line + "\r\n") << existing;
  }
}

// The records of the ring by their time in whole minutes.
std::map<int64_t, const TRecDat*> ByMinute(const TRoomDat& store) {
  // Empty slots (Time 0) are skipped. If two records fall in the same minute, the later one in the
  // ring replaces the earlier.
  std::map<int64_t, const TRecDat*> out;
  for (const TRecDat& r : store.Rec) {
    if (r.Time != 0) out[ToMilliseconds(r.Time) / 60000] = &r;
  }
  return out;
}

const TRecDat* FindByTime(const std::map<int64_t, const TRecDat*>& ring, TDateTime time) {
  // Null when no record of the ring falls in that minute.
  const auto it = ring.find(ToMilliseconds(time) / 60000);
  return it == ring.end() ? nullptr : it->second;
}

// What an append after a file ending in `tail` writes first, to close a torn last line.
std::string Closing(const std::string& tail) {
  // The same rule the append test above checks: nothing after LF or an empty tail, LF after a lone
  // CR, and CR LF otherwise.
  if (tail.empty() || tail.back() == '\n') return "";
  return tail.back() == '\r' ? "\n" : "\r\n";
}

// Three whole lines are followed by the fourth cut after k bytes, for each k from 0 to one short
// of its full length. k = 0 leaves a clean CR LF end, and the last k leaves only a CR.
TEST(MonthFiles, ALineTornAtAnyByteLosesNothingBeforeItAndIsClosedByTheNextAppend) {
  const TDateTime base = EncodeDateTime(2020, 11, 13, 9, 0);
  std::string head;
  std::vector<TRecDat> complete;
  for (int i = 0; i < 3; ++i) {
    complete.push_back(Sample(base + i * kPeriodDays, 10.0f * static_cast<float>(i + 1)));
    head += FormatMonthRecordLine(complete.back()) + "\r\n";
  }
  TRecDat torn{};
  torn.Time = base + 3 * kPeriodDays;
  torn.Item[0] = {1, 1234.5f, 1240.25f, 1200.125f};
  torn.Item[1] = {1, 23.6f, 24, 23.2f};
  const TRecDat next = Sample(base + 4 * kPeriodDays, 50);
  const std::string tornLine = FormatMonthRecordLine(torn) + "\r\n";
  // One store is reused and cleared before each load, so no record can linger from an earlier cut.
  TRoomDatPtr store = NewRoomDat();
  for (size_t k = 0; k < tornLine.size(); ++k) {
    SCOPED_TRACE("torn after " + std::to_string(k) + " bytes");
    test::TestEnv t(EncodeDateTime(2020, 11, 13, 9, 22));
    ASSERT_TRUE(EnsureFolders(t.env));
    const std::string path = GetMonthFilePath(t.env, 1, base);
    const std::string before = head + tornLine.substr(0, k);
    test::WriteFile(path, before);

    ClearRoomRecords(*store);
    ASSERT_TRUE(LoadRoomRecords(t.env, 1, *store));
    const auto ring = ByMinute(*store);
    for (const TRecDat& r : complete) {
      const TRecDat* got = FindByTime(ring, r.Time);
      ASSERT_NE(got, nullptr);
      ExpectSameCells(*got, r);
    }
    // What is read of the torn line was written: whole values or nothing.
    if (const TRecDat* got = FindByTime(ring, torn.Time)) {
      for (int n = 0; n < kItemCount; ++n) {
        const TItemStat& c = got->Item[n];
        if (!c.Valid) continue;
        ASSERT_TRUE(torn.Item[n].Valid);
        EXPECT_TRUE(c.Avg == torn.Item[n].Avg || c.Avg == 0);
        EXPECT_TRUE(c.Max == torn.Item[n].Max || c.Max == 0);
        EXPECT_TRUE(c.Min == torn.Item[n].Min || c.Min == 0);
      }
    }

    // The append must first close the cut line by the Closing rule, and the new record must then
    // load whole.
    ASSERT_TRUE(AppendMonthRecord(t.env, 1, next));
    EXPECT_EQ(test::ReadFile(path),
              before + Closing(before) + FormatMonthRecordLine(next) + "\r\n");
    ClearRoomRecords(*store);
    ASSERT_TRUE(LoadRoomRecords(t.env, 1, *store));
    const TRecDat* got = FindByTime(ByMinute(*store), next.Time);
    ASSERT_NE(got, nullptr);
    ExpectSameCells(*got, next);
  }
}

// The lines of `bytes` that end in CR LF, and what follows the last of them.
std::vector<std::string> CompleteLines(const std::string& bytes, std::string& rest) {
  // Only CR LF ends a line here; a lone CR or LF stays inside the line, and `rest` is whatever
  // follows the last CR LF.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  rest = bytes.substr(start);
  return lines;
}

// A forked child appends records to the monthly and CSV files as fast as it can and is killed
// after a random delay. The files must then hold whole lines in order, with at most a partial next
// line, and must recover at the next load and append.
TEST(MonthFiles, AProcessKilledWhileAppendingLeavesOnlyWholeLinesAndOneTornOne) {
  const TDateTime base = EncodeDateTime(2020, 11, 1, 0, 0);
  const auto record = [&](int i) {
    return Sample(base + i * kPeriodDays, 0.25f * static_cast<float>(i));
  };
  constexpr int kMaxRecords = 4000;  // two weeks: all in November
  // A fixed seed, so the kill delays are the same on every run.
  std::mt19937 rng(17);
  TRoomDatPtr store = NewRoomDat();
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test::TestEnv t(EncodeDateTime(2020, 11, 30, 12, 0));
    ASSERT_TRUE(EnsureFolders(t.env));
    const std::string month = GetMonthFilePath(t.env, 1, base);
    const std::string csv = GetRecordCsvPath(t.env, 1);
    // The child only appends and then waits, so it never returns into the test framework; only
    // SIGKILL ends it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The recorder's 5-minute closing, as fast as it can go, until it is killed.
      for (int i = 0; i < kMaxRecords; ++i) {
        AppendMonthRecord(t.env, 1, record(i));
        AppendRecordCsv(t.env, 1, "", record(i));
      }
      for (;;) pause();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Reaping the child ensures it has stopped writing before the files are read.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    // Whole lines are the records in order; at most the last one is torn.
    std::string rest;
    const std::vector<std::string> lines = CompleteLines(test::ReadFile(month), rest);
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(lines[i], FormatMonthRecordLine(record(static_cast<int>(i))));
    }
    const int written = static_cast<int>(lines.size());
    // Whatever follows the whole lines must be the start of the next record's line, here the point
    // where the kill landed.
    ASSERT_EQ((FormatMonthRecordLine(record(written)) + "\r\n").substr(0, rest.size()), rest);
    std::string csvRest;
    const std::vector<std::string> csvLines = CompleteLines(test::ReadFile(csv), csvRest);
    // The CSV line of each record is appended after its monthly line, and the CSV may hold at most
    // one whole line more than the monthly file.
    ASSERT_LE(csvLines.size(), lines.size() + 1);
    for (size_t i = 0; i < csvLines.size(); ++i) {
      ASSERT_EQ(csvLines[i] + "\r\n", FormatRecordCsvLine("", record(static_cast<int>(i))));
    }

    // The next start loads every whole line; the next closing closes the torn one.
    ClearRoomRecords(*store);
    // The child may die before its first append, and with no monthly file the load must report
    // false.
    ASSERT_EQ(LoadRoomRecords(t.env, 1, *store), FileExists(month));
    const auto ring = ByMinute(*store);
    for (int i = 0; i < written; ++i) {
      const TRecDat* got = FindByTime(ring, record(i).Time);
      ASSERT_NE(got, nullptr) << i;
      ExpectSameCells(*got, record(i));
    }
    // record(4000) is later than anything the child wrote. After it is appended, both files must
    // end in a complete line, with nothing left after the last CR LF.
    const TRecDat next = record(kMaxRecords);
    ASSERT_TRUE(AppendMonthRecord(t.env, 1, next));
    ASSERT_TRUE(AppendRecordCsv(t.env, 1, "", next));
    const std::string after = test::ReadFile(month);
    ASSERT_EQ(after.substr(after.size() - FormatMonthRecordLine(next).size() - 2),
              FormatMonthRecordLine(next) + "\r\n");
    CompleteLines(after, rest);
    ASSERT_TRUE(rest.empty());
    const std::vector<std::string> afterLines = CompleteLines(test::ReadFile(csv), csvRest);
    ASSERT_TRUE(csvRest.empty());
    ASSERT_EQ(afterLines.back() + "\r\n", FormatRecordCsvLine("", next));
  }
}

// A first start has no monthly file yet: nothing to log. A file that is there and cannot be read
// (here a folder in its place) is logged by each loader.
TEST(MonthFiles, OnlyAMonthFileThatExistsAndCannotBeReadIsLogged) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  TRoomDatPtr store = NewRoomDat();
  TRoomEventDat events;
  // With no file at all, both loaders return false and the log stays empty.
  EXPECT_FALSE(LoadRoomRecords(t.env, 3, *store));
  EXPECT_FALSE(LoadRoomEvents(t.env, 3, events));
  EXPECT_EQ(LogText(t), "");
  EXPECT_EQ(store->Rec[0].Time, 0);

  // A folder with the monthly file's name makes the file exist but fail to read.
  const std::string blocked = GetRcdFolder(t.env) + "/Room3_202011.TDB";
  ASSERT_TRUE(CreateFolders(blocked));
  TMonthEventLines carried;
  // The record load lists the unreadable file in `carried` and logs it once.
  EXPECT_FALSE(LoadRoomRecords(t.env, 3, *store, &carried));
  EXPECT_EQ(carried.UnreadableFiles, std::vector<std::string>{blocked});
  // Passing `carried` does not stop the event loader from logging, so each of the two event loads
  // below adds its own line: 2 event lines and 3 failures in all.
  EXPECT_FALSE(LoadRoomEvents(t.env, 3, events, &carried));
  EXPECT_FALSE(LoadRoomEvents(t.env, 3, events));
  const std::string log = LogText(t);
  EXPECT_EQ(Count(log, "DataAccess: TDBファイル日データ読込失敗: " + blocked + ","), 1);
  EXPECT_EQ(Count(log, "DataAccess: TDBファイルイベント情報読込失敗: " + blocked + ","), 2);
  EXPECT_EQ(Count(log, "読込失敗"), 3);
}

// The last record time comes from the end of the file. Event lines and blank lines after the
// records are passed over, and a torn record line still gives its time. A file with no record
// line, an empty file or a missing one gives 0.
TEST(MonthFiles, TheLastRecordTimeIsReadFromTheFilesEnd) {
  test::TestEnv t(EncodeDateTime(2020, 11, 13, 9, 17));
  ASSERT_TRUE(EnsureFolders(t.env));
  const std::string path = GetMonthFilePath(t.env, 1, t.env.Now());
  const std::string t1 = "T,2020/11/13 09:05,1,1,1,\r\n";
  const std::string t2 = "T,2020/11/13 09:10,2,2,2,\r\n";
  const struct {
    std::string text;
    TDateTime last;
  } cases[] = {
      {t1 + t2, EncodeDateTime(2020, 11, 13, 9, 10)},
      {t1 + t2 + "E,2020/11/13 09:12,\"メモ\",\r\n\r\n", EncodeDateTime(2020, 11, 13, 9, 10)},
      {t1 + "T,2020/11/13 09:15,3,3", EncodeDateTime(2020, 11, 13, 9, 15)},  // torn by a crash
      {"E,2020/11/13 09:12,\"メモ\",\r\n", 0},
      {std::string(100'000, 'x') + "\r\n" + t1, EncodeDateTime(2020, 11, 13, 9, 5)},
      {t1 + std::string(100'000, 'x'), 0},  // no whole record line in the last 64 KiB
      {"", 0},
  };
  for (const auto& c : cases) {
    test::WriteFile(path, c.text);
    EXPECT_EQ(LastMonthRecordTime(t.env, 1, t.env.Now()), c.last) << c.text.substr(0, 60);
  }
  std::filesystem::remove(path);
  EXPECT_EQ(LastMonthRecordTime(t.env, 1, t.env.Now()), 0);
}

TEST(MonthFiles, EventsCarriedFromTheRecordLoadMatchASecondRead) {
  test::TestEnv t(EncodeDateTime(2020, 11, 13, 9, 17));
  ASSERT_TRUE(EnsureFolders(t.env));
  // The same monthly file as above, with one more event at 09:16 added behind it.
  test::WriteFile(GetMonthFilePath(t.env, 1, t.env.Now()), test::ReadFile(kFixture));
  TEventBase later{EncodeDateTime(2020, 11, 13, 9, 16), "摘心", {}};
  ASSERT_TRUE(AppendMonthEvent(t.env, 1, later));

  TRoomDatPtr store = NewRoomDat();
  TMonthEventLines carried;
  // The record load leaves the event lines it met in `carried`, so the event load that receives it
  // must give what a fresh read gives.
  EXPECT_TRUE(LoadRoomRecords(t.env, 1, *store, &carried));
  EXPECT_TRUE(carried.UnreadableFiles.empty());  // the twelve months without a file are not
  TRoomEventDat once, twice;
  EXPECT_TRUE(LoadRoomEvents(t.env, 1, once, &carried));
  EXPECT_TRUE(LoadRoomEvents(t.env, 1, twice));
  ASSERT_EQ(once.Count, 2);
  EXPECT_EQ(once.Count, twice.Count);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(once.Event[i].Date, twice.Event[i].Date);
    EXPECT_EQ(once.Event[i].Text, twice.Event[i].Text);
  }
  // Events load newest first, so the 09:16 event comes before the one in the copied file.
  EXPECT_EQ(once.Event[0].Text, "摘心");
  EXPECT_EQ(Count(LogText(t), "読込失敗"), 0);
}

TEST(MonthFiles, AppendFailuresAreLogged) {
  test::TestEnv t;
  // Only the log folder exists, so both appends fail and each must log the monthly file's path.
  ASSERT_TRUE(CreateFolders(GetLogFolder(t.env)));  // no record folder
  TRecDat r = Sample(t.env.Now(), 1);
  EXPECT_FALSE(AppendMonthRecord(t.env, 1, r));
  EXPECT_FALSE(AppendMonthEvent(t.env, 1, TEventBase{t.env.Now(), "メモ", {}}));
  const std::string path = GetMonthFilePath(t.env, 1, r.Time);
  EXPECT_NE(LogText(t).find("DataAccess: TDBファイル時データ追記失敗: " + path + ","),
            std::string::npos);
  EXPECT_NE(LogText(t).find("DataAccess: TDBファイルイベント書込失敗: " + path + ","),
            std::string::npos);
}

// Records every five minutes from 22:00 to 02:00, skipping 23:30 through 00:30, give 18 + 18 = 36
// records. Each is stamped 0.4 s after its grid minute, and they are split across the October and
// November files.
TEST(MonthFiles, RecordsWrittenAndLoadedBackLandOnTheFiveMinuteGrid) {
  // Across a month end, with the recorder off from 23:30 to 00:30 and a restart at 03:12.
  test::TestEnv t(EncodeDateTime(2020, 11, 1, 3, 12, 40));
  ASSERT_TRUE(EnsureFolders(t.env));
  std::map<int64_t, TRecDat> written;  // by time in whole minutes
  for (TDateTime time = EncodeDateTime(2020, 10, 31, 22, 0);
       time < EncodeDateTime(2020, 11, 1, 2, 1); time += kPeriodDays) {
    if (time > EncodeDateTime(2020, 10, 31, 23, 29) && time < EncodeDateTime(2020, 11, 1, 0, 31)) {
      continue;
    }
    const TRecDat r = Sample(time + 0.4 * kSecond, static_cast<float>(written.size()) * 0.37f);
    ASSERT_TRUE(AppendMonthRecord(t.env, 2, r));
    written[ToMilliseconds(time) / 60000] = r;
  }
  ASSERT_TRUE(FileExists(GetRcdFolder(t.env) + "/Room2_202010.TDB"));
  ASSERT_TRUE(FileExists(GetRcdFolder(t.env) + "/Room2_202011.TDB"));

  TRoomDatPtr store = NewRoomDat();
  ASSERT_TRUE(LoadRoomRecords(t.env, 2, *store));
  // The clock is 03:12:40, so the newest slot is 03:15. 22:00 is 315 minutes earlier, which is 63
  // slots; the + 0.5 rounds away floating error in the division.
  const TDateTime e = EncodeDateTime(2020, 11, 1, 3, 15);
  const int oldest =
      static_cast<int>((e - EncodeDateTime(2020, 10, 31, 22, 0)) / kPeriodDays + 0.5);
  size_t found = 0;
  for (int k = 0; k <= oldest; ++k) {
    const TDateTime grid = e - k * kPeriodDays;
    ASSERT_EQ(Text(store->Rec[k].Time), Text(grid)) << k;
    const auto it = written.find(ToMilliseconds(grid) / 60000);
    // Slots in the gap, and those after 02:00, must exist on the grid with an invalid air
    // temperature.
    if (it == written.end()) {
      EXPECT_EQ(store->Rec[k].Item[kAirTemperature].Valid, 0) << k;
    } else {
      ExpectSameCells(store->Rec[k], it->second);
      ++found;
    }
  }
  EXPECT_EQ(found, written.size());
  EXPECT_EQ(store->Rec[oldest + 1].Time, 0);
  // Day entries run newest first, one for each calendar day the records cover.
  EXPECT_EQ(Text(store->Day[0].Time), "2020/11/01 00:00");
  EXPECT_EQ(Text(store->Day[1].Time), "2020/10/31 00:00");

  TRoomInfo info{};
  EXPECT_TRUE(ScanDataPeriod(*store, info));
  EXPECT_EQ(info.RecCount, static_cast<int>(written.size()));
}

TEST(MonthFiles, RecordsStampedInTheFutureDoNotWipeTheLoadedYear) {
  // Ten days of records, then one an hour and one three days after the clock (a clock set back).
  const TDateTime now = EncodeDateTime(2020, 11, 13, 9, 7, 30);
  test::TestEnv t(now);
  ASSERT_TRUE(EnsureFolders(t.env));
  const TDateTime newest = EncodeDateTime(2020, 11, 13, 9, 5);
  // 288 records a day, so this is ten days ending at 09:05. The loop counts down, so the lines are
  // appended oldest first.
  const int past = 10 * 288;
  for (int k = past - 1; k >= 0; --k) {
    ASSERT_TRUE(AppendMonthRecord(t.env, 1, Sample(newest - k * kPeriodDays, 1.0f + k)));
  }
  for (TDateTime ahead : {now + 1.0 / 24, now + 3.0}) {
    ASSERT_TRUE(AppendMonthRecord(t.env, 1, Sample(ahead, 99)));
  }

  TRoomDatPtr store = NewRoomDat();
  ASSERT_TRUE(LoadRoomRecords(t.env, 1, *store));
  // The two future records must not move the ring: Rec[0] is still the slot after the clock,
  // 09:10, and every loaded record keeps its place.
  EXPECT_EQ(Text(store->Rec[0].Time), "2020/11/13 09:10");
  for (int k = 0; k < past; ++k) {
    ASSERT_EQ(Text(store->Rec[k + 1].Time), Text(newest - k * kPeriodDays)) << k;
    // Sample is called with `newest` only for its values; ExpectSameCells does not compare times.
    ExpectSameCells(store->Rec[k + 1], Sample(newest, 1.0f + k));
  }
  EXPECT_EQ(store->Rec[past + 1].Time, 0);
  for (int d = 0; d < 10; ++d) {
    EXPECT_EQ(Text(store->Day[d].Time), Text(DateOf(newest) - d)) << d;
    EXPECT_EQ(store->Day[d].Item[kAirTemperature].Valid, 1) << d;
  }
  // The two records stay in their files; the load says once that it left them out.
  EXPECT_EQ(Count(LogText(t), "DataAccess: "), 1);
  EXPECT_NE(LogText(t).find("DataAccess: 現在より新しい時刻のデータを読み飛ばし: 部屋No.1 2件"),
            std::string::npos);
}

// 400 days plus one record, each with its age in steps as Avg. 400 days before 13 November 2020 is
// 10 October 2019, which lies before the thirteen months the load reads.
TEST(MonthFiles, ThirteenFullMonthsKeepTheNewestYear) {
  test::TestEnv t(EncodeDateTime(2020, 11, 13, 9, 7, 30));
  ASSERT_TRUE(EnsureFolders(t.env));
  std::map<std::string, std::string> files;
  const TDateTime newest = EncodeDateTime(2020, 11, 13, 9, 5);
  for (int k = 400 * 288; k >= 0; --k) {
    TRecDat r{};
    r.Time = newest - k * kPeriodDays;
    r.Item[0] = {1, static_cast<float>(k), 0, 0};
    // The lines are grouped by the file their time belongs to and written in ascending time order,
    // since k counts down.
    std::string& f = files[GetMonthFilePath(t.env, 1, r.Time)];
    f += FormatMonthRecordLine(r);
    f += "\r\n";
  }
  for (const auto& [path, text] : files) test::WriteFile(path, text);

  TRoomDatPtr store = NewRoomDat();
  ASSERT_TRUE(LoadRoomRecords(t.env, 1, *store));
  EXPECT_EQ(Text(store->Rec[0].Time), "2020/11/13 09:10");
  EXPECT_EQ(store->Rec[0].Item[0].Valid, 0);
  // Slot k must hold the record k - 1 steps before 09:05, all the way to the ring's last slot.
  for (int k = 1; k <= kRingLast; ++k) {
    ASSERT_EQ(store->Rec[k].Item[0].Valid, 1) << k;
    ASSERT_EQ(store->Rec[k].Item[0].Avg, static_cast<float>(k - 1)) << k;
  }
}

TEST(MonthFiles, EventsLoadNewestFirstInReadingOrderForEqualDates) {
  test::TestEnv t(EncodeDateTime(2020, 11, 13, 9, 0));
  ASSERT_TRUE(EnsureFolders(t.env));
  // B and C share the same date; C is appended after B.
  const TDateTime nov5 = EncodeDateTime(2020, 11, 5, 8, 0);
  for (const TEventBase& e :
       {TEventBase{nov5, "B", {}}, TEventBase{EncodeDate(2020, 10, 20), "A", {}},
        TEventBase{nov5, "C", {}}, TEventBase{EncodeDate(2020, 11, 1), "D", {}}}) {
    ASSERT_TRUE(AppendMonthEvent(t.env, 4, e));
  }
  TRoomEventDat events;
  ASSERT_TRUE(LoadRoomEvents(t.env, 4, events));
  std::vector<std::string> texts;
  for (const TEventBase& e : events.Event) {
    if (e.Date != 0) texts.push_back(e.Text);
  }
  // The load sorts newest first, and of the two equal dates the line appended later, C, comes
  // first. The slot after the last event stays empty.
  EXPECT_EQ(texts, (std::vector<std::string>{"C", "B", "D", "A"}));
  EXPECT_EQ(events.Count, 4);
  EXPECT_EQ(events.Event[4].Date, 0);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// The plain rule for a line without quotes: split at every ",", field 1 the time, then the
// values of items 0 to 9 by the strict number parse.
bool PlainRuleRecord(std::string_view line, TRecDat& r) {
  // A reference parse for comparison with ParseMonthRecordLine, built from plain splitting and the
  // strict number parse.
  ClearRecord(r);
  // A trailing field with no comma is treated as torn and dropped. A line with no comma at all
  // becomes empty, because rfind gives npos and npos + 1 is 0.
  if (!line.empty() && line.back() != ',') line = line.substr(0, line.rfind(',') + 1);
  std::vector<std::string_view> f;
  size_t start = 0;
  while (true) {
    const size_t c = line.find(',', start);
    f.push_back(
        line.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  // The second field must parse as a time of at least 1; on failure Time is reset to 0 as well, so
  // the two parsers can be compared on it.
  if (f.size() < 2 || !ParseDateTimeText(f[1], r.Time) || r.Time < 1) {
    r.Time = 0;
    return false;
  }
  // Field k goes to item (k - 2) / 3, with (k - 2) % 3 choosing Avg, Max or Min: field 5 is item
  // 1's Avg. Fields past the last item are ignored.
  for (size_t k = 2; k < f.size() && (k - 2) / 3 < kItemCount; ++k) {
    double v;
    // Empty fields, unreadable ones and any beyond single precision are skipped. A cell becomes
    // valid as soon as one of its three values reads.
    if (f[k].empty() || !TryParseFloat(f[k], v) || std::fabs(v) > FLT_MAX) continue;
    TItemStat& cell = r.Item[(k - 2) / 3];
    const float single = static_cast<float>(v);
    if ((k - 2) % 3 == 0) cell.Avg = single;
    if ((k - 2) % 3 == 1) cell.Max = single;
    if ((k - 2) % 3 == 2) cell.Min = single;
    cell.Valid = 1;
  }
  return true;
}

// 3000 lines with a fixed seed. Every seventh one has month 13 and so an invalid time. Each has 0
// to 35 random fields, and half end in a comma. The fast parser must match the reference rule in
// its result, its time and every cell.
TEST(MonthFiles, RecordLinesAgreeWithThePlainRuleOnRandomText) {
  test::TestEnv t;
  std::mt19937 rng(7);
  const std::string pieces[] = {"23.6000003814697",
                                "-0.5",
                                "12",
                                "",
                                "",
                                "1e-6",
                                "1E3",
                                "x",
                                "1.2.3",
                                "-",
                                ".",
                                "+7",
                                " 4",
                                "5 ",
                                "12345678901234567890",
                                "0.00000000000000000000001",
                                "3e400",
                                "1e39",
                                "-3.5e38",
                                "nan",
                                "\xE6\xB0\x97"};
  for (int round = 0; round < 3000; ++round) {
    std::string line = round % 7 == 0 ? "T,2020/13/01 09:05" : "T,2020/11/13 09:05";
    const int fields = static_cast<int>(rng() % 36);
    for (int i = 0; i < fields; ++i) line += "," + pieces[rng() % std::size(pieces)];
    if (rng() % 2) line += ',';
    TRecDat fast, plain;
    ASSERT_EQ(ParseMonthRecordLine(t.env, line, fast), PlainRuleRecord(line, plain)) << line;
    ASSERT_EQ(fast.Time, plain.Time) << line;
    for (int n = 0; n < kItemCount; ++n) {
      ASSERT_EQ(fast.Item[n].Valid, plain.Item[n].Valid) << line;
      ASSERT_EQ(fast.Item[n].Avg, plain.Item[n].Avg) << line;
      ASSERT_EQ(fast.Item[n].Max, plain.Item[n].Max) << line;
      ASSERT_EQ(fast.Item[n].Min, plain.Item[n].Min) << line;
    }
  }
}

}  // namespace
}  // namespace velk
