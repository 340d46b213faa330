// SPDX-License-Identifier: MIT
// The spill file of the lines waiting for a full disk: written and read back whole, and a damaged
// or hostile one never writes outside the application folder.
#include "store/pending_spill.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

// Builds three waiting lines and one CutTo entry. They cover both monthly kinds sharing one file,
// a record CSV line for slot 3, and a quoted field with non-ASCII text and doubled quotes, so a
// round trip exercises escaping and every map.
TPendingWrites Waiting(const TAppEnv& env) {
  TPendingWrites p;
  p.Lines.push_back({TPendingKind::MonthRecord, 1, env.AppFolder + "Sys/Rcd/Room1_202011.TDB",
                     "T,2020/11/13 10:05,1,2,0.5,\r\n"});
  p.Lines.push_back({TPendingKind::MonthEvent, 1, env.AppFolder + "Sys/Rcd/Room1_202011.TDB",
                     "E,2020/11/13 10:12,\"苗 \"\"A\"\"\",\r\n"});
  p.Lines.push_back({TPendingKind::RecordCsv, 3, env.AppFolder + "Room3.csv", "x,\r\n"});
  p.CutTo[env.AppFolder + "Room3.csv"] = 1234;
  return p;
}

TEST(PendingSpill, ReadsBackWhatWasWritten) {
  test::TestEnv t;
  const TPendingWrites p = Waiting(t.env);
  TPendingWrites back;
  // Formats with the writer and parses the result straight back; every field of every line and the
  // whole CutTo map must come back equal.
  ASSERT_TRUE(ParsePendingSpill(t.env, FormatPendingSpill(t.env, p), back));
  ASSERT_EQ(back.Lines.size(), p.Lines.size());
  for (size_t i = 0; i < p.Lines.size(); ++i) {
    EXPECT_EQ(back.Lines[i].Kind, p.Lines[i].Kind);
    EXPECT_EQ(back.Lines[i].Slot, p.Lines[i].Slot);
    EXPECT_EQ(back.Lines[i].Path, p.Lines[i].Path);
    EXPECT_EQ(back.Lines[i].Line, p.Lines[i].Line);
  }
  EXPECT_EQ(back.CutTo, p.CutTo);
  // One file per application folder.
  EXPECT_NE(PendingSpillPath("/run/user/1000", "/a/"), PendingSpillPath("/run/user/1000", "/b/"));
  // With an empty base folder there is no spill path at all.
  EXPECT_EQ(PendingSpillPath("", "/a/"), "");
}

TEST(PendingSpill, DamagedOrHostileEntriesAreNotTaken) {
  test::TestEnv t;
  const std::string good = FormatPendingSpill(t.env, Waiting(t.env));
  // The header line the parser expects before any entry.
  const std::string head = "UECS-VELK pending 1\n";
  // One entry as the writer makes it, with the given kind and slot.
  const auto entry = [&head](int kind, int slot, const std::string& path, const std::string& line) {
    // Each entry is "W kind slot pathLength lineLength", a newline, then the path and the line
    // bytes back to back with no separator, then a newline; only the two lengths mark where the
    // path ends and the line begins.
    return head + "W " + std::to_string(kind) + " " + std::to_string(slot) + " " +
           std::to_string(path.size()) + " " + std::to_string(line.size()) + "\n" + path + line +
           "\n";
  };
  // ok is what the parse returns and lines is how many entries survive it. True with zero lines
  // means the file was read but that one entry refused, while false means the file as a whole was
  // rejected.
  const struct {
    const char* name;
    std::string text;
    bool ok;
    size_t lines;
  } cases[] = {
      {"a well-formed entry", entry(0, 1, "Sys/Rcd/Room1_202011.TDB", "x,\r\n"), true, 1},
      {"another room's monthly file", entry(0, 2, "Sys/Rcd/Room1_202011.TDB", "x,\r\n"), true, 0},
      {"a file of no record", entry(1, 1, "RUDERADO.ini", "x,\r\n"), true, 0},
      {"another room's record file", entry(2, 1, "Room2.csv", "x,\r\n"), true, 0},
      {"not a spill file", "hello\n", false, 0},
      {"cut short", good.substr(0, good.size() - 10), false, 3},
      {"a path leaving the folder", entry(0, 1, "Sys/../../etc/passwd", "x,\r\n"), true, 0},
      {"an absolute path", entry(0, 1, "/etc/passwd", "x,\r\n"), true, 0},
      {"a line with a line end inside", entry(0, 1, "a.TDB", "x\ny\r\n"), true, 0},
      {"a line without its line end", entry(0, 1, "a.TDB", "x,"), true, 0},
      {"an unknown kind", entry(7, 1, "a.TDB", "x,\r\n"), false, 0},
      {"a slot out of range", entry(0, 9, "a.TDB", "x,\r\n"), false, 0},
      {"a huge length", head + "W 0 1 3 99999999999999\nabc\n", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPendingWrites p;
    // In the cut-short case the parse fails, yet the three lines read before the damage are still
    // kept, which is why that case expects false with 3 lines.
    EXPECT_EQ(ParsePendingSpill(t.env, c.text, p), c.ok);
    EXPECT_EQ(p.Lines.size(), c.lines);
    // rfind at position 0 matches only at the start, so this is a prefix test: every line taken
    // lies under AppFolder, and the well-formed relative path therefore comes back with AppFolder
    // in front.
    for (const TPendingLine& l : p.Lines) EXPECT_EQ(l.Path.rfind(t.env.AppFolder, 0), 0u);
  }
}

TEST(PendingSpill, AFolderThatCannotTakeItIsLoggedOnce) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  TPendingWrites p = Waiting(t.env);
  // A file inside a folder that does not exist, so every save to it fails.
  p.SpillPath = t.env.AppFolder + "missing/spill.txt";
  SavePendingSpill(t.env, p);
  // The second save fails too, yet the count below expects a single log entry for both, and
  // SpillFailing stays set afterwards.
  SavePendingSpill(t.env, p);
  EXPECT_TRUE(p.SpillFailing);
  std::string log;
  ReadWholeFile(GetLogFilePath(t.env, t.env.Now()), log);
  size_t count = 0;
  for (size_t at = log.find("退避できません"); at != std::string::npos;
       at = log.find("退避できません", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
  // Once nothing waits the file goes.
  p.SpillPath = t.env.AppFolder + "spill.txt";
  SavePendingSpill(t.env, p);
  EXPECT_TRUE(FileExists(p.SpillPath));
  EXPECT_FALSE(p.SpillFailing);
  // With no line waiting, the save removes the spill file rather than leaving one behind.
  p.Lines.clear();
  SavePendingSpill(t.env, p);
  EXPECT_FALSE(FileExists(p.SpillPath));
}

}  // namespace
}  // namespace velk
