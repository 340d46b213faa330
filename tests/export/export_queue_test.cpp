// SPDX-License-Identifier: MIT
#include "export/export_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "export/held_spill.h"

#include "support/test_env.h"

namespace velk {
namespace {

// Builds `count` newline-terminated lines numbered from `from`, so Lines(3, 2) is "m v=3i\nm
// v=4i\n". Two ranges compare equal only when they hold the same numbers in the same order.
std::string Lines(int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i) out += "m v=" + std::to_string(i) + "i\n";
  return out;
}

// Each test gets its own temporary folder. The tests below write files such as queue.lp and acked
// straight onto `folder`, which is why it ends in a slash.
struct ExportQueueTest : ::testing::Test {
  test::TempFolder dir;
  std::string folder = dir.Path() + "Sys/Export/";
};

// Peek does not consume lines. PeekFrom chains past batches that are still unacknowledged.
// Acknowledge takes only the batch at the head. A second queue opened on the same folder finds 4
// of the 7 lines still waiting.
TEST_F(ExportQueueTest, BatchesLeaveOnlyWhenAcknowledgedAndSurviveARestart) {
  {
    TExportQueue q(folder);
    ASSERT_TRUE(q.Open());
    ASSERT_TRUE(q.Append(Lines(0, 7), 7));
    const TExportQueue::TBatch b = q.Peek(3);
    EXPECT_EQ(b.Lines, 3);
    EXPECT_EQ(b.Text, Lines(0, 3));
    // Not acknowledged: the same lines again.
    EXPECT_EQ(q.Peek(3).Text, b.Text);
    // The batch after one still on its way; nothing past the end.
    const TExportQueue::TBatch next = q.PeekFrom(b.End, 3);
    EXPECT_EQ(next.Text, Lines(3, 3));
    EXPECT_EQ(q.PeekFrom(q.PeekFrom(next.End, 5).End, 5).Lines, 0);
    // Batches are acknowledged in queue order only.
    EXPECT_FALSE(q.Acknowledge(next));
    ASSERT_TRUE(q.Acknowledge(b));
    // 7 appended minus 3 acknowledged leaves 4.
    EXPECT_EQ(q.Waiting(), 4);
    // A stale batch (already acknowledged) is refused.
    EXPECT_FALSE(q.Acknowledge(b));
  }
  // The first queue was destroyed at the closing brace, so this count comes only from what it left
  // in `folder`.
  TExportQueue again(folder);
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.Waiting(), 4);
  // Asking for 5000 returns only the four lines left, 3 to 6.
  const TExportQueue::TBatch rest = again.Peek(5000);
  EXPECT_EQ(rest.Text, Lines(3, 4));
  ASSERT_TRUE(again.Acknowledge(rest));
  EXPECT_EQ(again.Waiting(), 0);
  EXPECT_EQ(test::ReadFile(again.QueuePath()), "");
  EXPECT_TRUE(again.Peek(10).Text.empty());
}

TEST_F(ExportQueueTest, TornLastLineIsDroppedAndAppendsGoOnAfterIt) {
  {
    TExportQueue q(folder);
    ASSERT_TRUE(q.Open());
  }
  test::WriteFile(folder + "queue.lp", Lines(0, 2) + "m v=9");
  TExportQueue q(folder);
  ASSERT_TRUE(q.Open());
  EXPECT_EQ(q.Waiting(), 2);
  ASSERT_TRUE(q.Append(Lines(2, 1), 1));
  EXPECT_EQ(q.Peek(10).Text, Lines(0, 3));
}

TEST_F(ExportQueueTest, BadOffsetFileResendsRatherThanSkips) {
  // Each bad value must bring back all 4 lines rather than lose any.
  const char* offsets[] = {"garbage", "999999", "3"};  // not a number, past the end, mid-line
  for (const char* offset : offsets) {
    {
      TExportQueue q(folder);
      ASSERT_TRUE(q.Open());
      // `folder` is shared by every round, so each round first clears what the previous one left.
      // In the first round nothing is waiting, which the `||` allows for.
      ASSERT_TRUE(q.Acknowledge(q.Peek(1000)) || q.Waiting() == 0);
      ASSERT_TRUE(q.Append(Lines(0, 4), 4));
    }
    // Overwrites the acknowledged position while no queue is open.
    test::WriteFile(folder + "acked", offset);
    TExportQueue q(folder);
    ASSERT_TRUE(q.Open());
    EXPECT_EQ(q.Waiting(), 4) << offset;
  }
}

TEST_F(ExportQueueTest, RejectedLinesMoveAside) {
  TExportQueue q(folder);
  ASSERT_TRUE(q.Open());
  ASSERT_TRUE(q.Append(Lines(0, 3), 3));
  // Reject takes the head batch as Acknowledge does, and the rejected file receives the lines in
  // queue order.
  ASSERT_TRUE(q.Reject(q.Peek(1)));
  ASSERT_TRUE(q.Reject(q.Peek(1)));
  EXPECT_EQ(test::ReadFile(q.RejectedPath()), Lines(0, 2));
  EXPECT_EQ(q.Peek(10).Text, Lines(2, 1));
}

TEST_F(ExportQueueTest, LongAcknowledgedPrefixIsRewrittenAway) {
  TExportQueue q(folder);
  ASSERT_TRUE(q.Open());
  const std::string big(1000, 'x');
  std::string chunk;
  for (int i = 0; i < 1000; ++i) chunk += "m s=\"" + big + "\"\n";
  // Dividing kCompactBytes by the chunk size and adding 2 makes the chunks together exceed
  // kCompactBytes by more than one chunk. Each chunk is 1000 lines of just over 1000 bytes.
  const int64_t chunks = (TExportQueue::kCompactBytes / chunk.size()) + 2;
  for (int64_t i = 0; i < chunks; ++i) ASSERT_TRUE(q.Append(chunk, 1000));
  ASSERT_TRUE(q.Append(Lines(0, 2), 2));
  // Acknowledge all but the last two lines, in batches.
  while (q.Waiting() > 2)
    ASSERT_TRUE(q.Acknowledge(q.Peek(std::min<int64_t>(5000, q.Waiting() - 2))));
  // Only a rewrite that drops the acknowledged part can bring the file below kCompactBytes.
  EXPECT_LT(test::ReadFile(q.QueuePath()).size(), TExportQueue::kCompactBytes);
  TExportQueue again(folder);
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.Peek(10).Text, Lines(0, 2));
}

TEST_F(ExportQueueTest, BatchesOnTheirWayOutliveTheRewriteOfTheAcknowledgedPart) {
  // Small thresholds: the rewrite happens after the first batch, while two more are on their way.
  TExportQueue q(folder, 64, 1 << 20);
  ASSERT_TRUE(q.Open());
  ASSERT_TRUE(q.Append(Lines(0, 40), 40));
  const TExportQueue::TBatch first = q.Peek(10);
  const TExportQueue::TBatch second = q.PeekFrom(first.End, 10);
  const TExportQueue::TBatch third = q.PeekFrom(second.End, 10);
  ASSERT_TRUE(q.Acknowledge(first));
  // The file is already shorter than the 40 lines after only the first batch is acknowledged.
  EXPECT_LT(test::ReadFile(q.QueuePath()).size(), Lines(0, 40).size());
  ASSERT_TRUE(q.Acknowledge(second));
  ASSERT_TRUE(q.Acknowledge(third));
  EXPECT_EQ(q.Peek(100).Text, Lines(30, 10));
  // Lines queued after the rewrite follow on.
  ASSERT_TRUE(q.Append(Lines(40, 2), 2));
  EXPECT_EQ(q.PeekFrom(third.End, 100).Text, Lines(30, 12));
  TExportQueue again(folder);
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.Peek(100).Text, Lines(30, 12));
}

// By this data, closing1 is one record and the event is one more. closing2 is two records because
// its last line is room 2. That makes 4.
TEST_F(ExportQueueTest, WaitingCountsRecordsAsWellAsLines) {
  // Two closings of three items and an event between them; then the same minute in room 2.
  const std::string closing1 =
      "uecs,room=1,site=a,key=air_temperature,item=t avg=1 60\n"
      "uecs,room=1,site=a,key=humidity,item=h avg=2 60\n"
      "uecs,room=1,site=a,key=co2,item=c avg=3 60\n";
  const std::string event = "uecs_event,room=1,site=a text=\"m\" 60\n";
  const std::string closing2 =
      "uecs,room=1,site=a,key=air_temperature,item=t avg=1 360\n"
      "uecs,room=1,site=a,key=humidity,item=h avg=2 360\n"
      "uecs,room=2,site=a,key=humidity,item=h avg=2 360\n";
  TExportQueue q(folder);
  ASSERT_TRUE(q.Open());
  ASSERT_TRUE(q.Append(closing1, 3));
  ASSERT_TRUE(q.Append(event, 1));
  ASSERT_TRUE(q.Append(closing2, 3));
  EXPECT_EQ(q.Waiting(), 7);
  EXPECT_EQ(q.WaitingRecords(), 4);
  // A batch that ends in the middle of a record leaves that record waiting.
  ASSERT_TRUE(q.Acknowledge(q.Peek(2)));
  EXPECT_EQ(q.WaitingRecords(), 4);
  // The rest of closing1 and the event leave, which leaves the two records of closing2.
  ASSERT_TRUE(q.Acknowledge(q.Peek(2)));
  EXPECT_EQ(q.WaitingRecords(), 2);
  TExportQueue again(folder);
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.WaitingRecords(), 2);
  // The two room 1 lines of closing2 leave, so only the room 2 record remains.
  ASSERT_TRUE(again.Acknowledge(again.Peek(2)));
  EXPECT_EQ(again.WaitingRecords(), 1);
  ASSERT_TRUE(again.Acknowledge(again.Peek(3)));
  EXPECT_EQ(again.WaitingRecords(), 0);
}

}  // namespace
TEST_F(ExportQueueTest, HeldLinesGoAheadOfLaterOnesAndOutliveARestartThroughTheSpill) {
  test::TempFolder runtime;
  // The spill sits in the runtime folder, under a name that depends on the queue folder.
  const std::string spill = HeldSpillPath(runtime.Path(), folder);
  std::vector<std::string> said;
  {
    TExportQueue q(folder);
    q.Log = [&](const std::string& line) { said.push_back(line); };
    q.KeepHeldIn(spill);
    ASSERT_TRUE(q.Open());
    ASSERT_TRUE(q.Add(Lines(0, 2), 2));
    // The folder stops taking lines: a directory in place of the file.
    std::filesystem::remove(q.QueuePath());
    std::filesystem::create_directory(q.QueuePath());
    EXPECT_FALSE(q.Add(Lines(2, 3), 3));
    EXPECT_FALSE(q.Add(Lines(5, 1), 1));
    // The failed Add calls held 3 + 1 lines.
    EXPECT_EQ(q.Held(), 4);
    EXPECT_EQ(q.HeldRecords(), 4);
    EXPECT_TRUE(q.HeldKept());
    // Plain appends wait behind the held lines.
    EXPECT_FALSE(q.Append(Lines(6, 1), 1));
    const THeldCount all = CountHeld({&q});
    EXPECT_EQ(all.Records, 4);
    EXPECT_TRUE(all.Kept);
  }
  // The only log line comes when the queue is destroyed, and it names the 4 lines carried to the
  // next start.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("4 件を次の起動に引き継ぎます"), std::string::npos) << said[0];

  // The next run, with the folder writable again: the held lines go in first, in order.
  std::filesystem::remove(folder + "queue.lp");
  test::WriteFile(folder + "queue.lp", Lines(0, 2));
  said.clear();
  TExportQueue q(folder);
  q.Log = [&](const std::string& line) { said.push_back(line); };
  q.KeepHeldIn(spill);
  // Before Open, the held count comes from the spill file alone.
  EXPECT_EQ(q.Held(), 4);
  ASSERT_TRUE(q.Open());
  EXPECT_EQ(q.Held(), 0);
  ASSERT_TRUE(q.Add(Lines(6, 1), 1));
  // The order is the existing 0–1, then the held 2–5, then the new 6.
  EXPECT_EQ(test::ReadFile(q.QueuePath()), Lines(0, 7));
  EXPECT_FALSE(FileExists(spill));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("4 件を引き継ぎました"), std::string::npos) << said[0];
}

TEST_F(ExportQueueTest, HeldLinesWithoutASpillAreCountedAsLostAndLogged) {
  std::vector<std::string> said;
  {
    TExportQueue q(folder);
    q.Log = [&](const std::string& line) { said.push_back(line); };
    q.KeepHeldIn("");  // no runtime folder
    // A directory in place of queue.lp makes Open fail.
    std::filesystem::create_directories(folder + "queue.lp");
    EXPECT_FALSE(q.Open());
    EXPECT_FALSE(q.Add(Lines(0, 3), 3));
    EXPECT_FALSE(q.HeldKept());
    EXPECT_FALSE(CountHeld({&q}).Kept);
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("3 件は保存できず失われました"), std::string::npos) << said[0];
}

TEST(HeldSpillTest, ReadsItsOwnTextAndDropsATornLine) {
  std::string lines;
  int64_t count = -1;
  // The torn "c v=" after the formatted text is dropped, and two complete lines come back.
  ASSERT_TRUE(ParseHeldSpill(FormatHeldSpill("a v=1i\nb v=2i\n") + "c v=", lines, count));
  EXPECT_EQ(lines, "a v=1i\nb v=2i\n");
  EXPECT_EQ(count, 2);
  // Plain lines without FormatHeldSpill's form are refused.
  EXPECT_FALSE(ParseHeldSpill("a v=1i\n", lines, count));
  // Two queues of one application folder never share a spill file.
  EXPECT_NE(HeldSpillPath("/run/u", "/a/Sys/Export/"), HeldSpillPath("/run/u", "/a/Sys/Mqtt/"));
  // With no runtime folder there is no spill path.
  EXPECT_EQ(HeldSpillPath("", "/a/Sys/Export/"), "");
}

}  // namespace velk
