// SPDX-License-Identifier: MIT
#include "export/exporter.h"

#include <QCoreApplication>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/date_format.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "export/line_protocol.h"
#include "store/month_files.h"
#include "store/system_log.h"

namespace velk {
namespace {

// Wait before another try at writing held lines. Start, a failed WritePending and a failed Enqueue
// all use it.
constexpr int kPendingRetryMs = 10'000;
// Source lines read per backfill step. Events are processed between steps.
constexpr int kStepLines = 1024;

// Counts months from year 0 and adds m. For example, firstMonth 202411 and m 3 give 2024*12+10+3 =
// 24301, which is year 24301/12 = 2025 and month 24301%12+1 = 2, the first of February 2025.
TDateTime MonthOf(int firstMonth, int m) {
  const int months = (firstMonth / 100) * 12 + (firstMonth % 100 - 1) + m;
  return EncodeDateTime(months / 12, months % 12 + 1, 1, 0, 0);
}

// The month as yyyy/mm for log and status texts.
std::string MonthText(int firstMonth, int m) {
  return FormatDateTime("yyyy/mm", MonthOf(firstMonth, m));
}

// The minute of an event, as its line's time before the sequence.
int64_t EventMinute(const TEventBase& event) {
  return ExportTimestamp(event.Date);
}

}  // namespace

// Four numbers separated by spaces and ended by a newline, in the order ParseBackfillPos reads
// them back.
std::string FormatBackfillPos(const TExporter::TBackfillPos& pos) {
  return std::to_string(pos.FirstMonth) + " " + std::to_string(pos.Slot) + " " +
         std::to_string(pos.Month) + " " + std::to_string(pos.Offset) + "\n";
}

// Reads four integers, skipping spaces before each. Text after the fourth, such as the newline, is
// ignored, and pos is left untouched whenever it returns false.
bool ParseBackfillPos(std::string_view text, TExporter::TBackfillPos& pos) {
  int64_t v[4] = {};
  const char* p = text.data();
  const char* end = p + text.size();
  for (int64_t& value : v) {
    while (p < end && *p == ' ') ++p;
    // Fails on an empty field or one that does not start with a number. A leading minus is
    // accepted, so negative values reach the range checks below.
    const auto r = std::from_chars(p, end, value);
    if (r.ec != std::errc{}) return false;
    p = r.ptr;
  }
  // FirstMonth must be yyyymm with a month from 1 to 12, so 202413 or 202400 is refused.
  if (v[0] < 190001 || v[0] > 999912 || v[0] % 100 < 1 || v[0] % 100 > 12) return false;
  // The slot must be 1 to kRoomSlots-1, the month index 0 to 12 (thirteen months), and the offset
  // must not be negative before it becomes unsigned.
  if (v[1] < 1 || v[1] >= kRoomSlots || v[2] < 0 || v[2] > 12 || v[3] < 0) return false;
  pos = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
         static_cast<uint64_t>(v[3])};
  return true;
}

TExporter::TExporter(const TAppEnv& env, const TStores& stores, QObject* parent)
    : QObject(parent),
      env_(env),
      stores_(stores),
      queue_(GetExportFolder(env)),
      sender_(env, queue_, this) {
  // The queue's own messages go to the system log under the same prefix.
  queue_.Log = [this](const std::string& line) { WriteSystemLog(env_, "Export: " + line); };
  pendingRetry_.setSingleShot(true);
  connect(&pendingRetry_, &QTimer::timeout, this, [this] { WritePending(); });
  resume_.setSingleShot(true);
  // A zero-delay resume_ lets ResumeStep run one step per turn of the event loop.
  connect(&resume_, &QTimer::timeout, this, &TExporter::ResumeStep);
}

std::string TExporter::BackfillPosPath() const {
  return GetExportFolder(env_) + "backfill";
}

void TExporter::Start() {
  // The queue is opened before SetTarget, whose Kick looks at the waiting count, so lines left by
  // an earlier run are sent at once.
  ReadExportEst(env_, est_);
  if (!queue_.Open()) WriteSystemLog(env_, "Export: キューを開けません: " + queue_.QueuePath());
  // Lines an earlier run held wait for the folder to take them.
  if (queue_.Held() > 0) pendingRetry_.start(kPendingRetryMs);
  sender_.SetTarget(QString::fromStdString(est_.Url), QString::fromStdString(est_.Token),
                    est_.Use == 1);
  std::string text;
  // Only a position file that can be read and parsed resumes a backfill. Anything else is ignored.
  if (ReadWholeFile(BackfillPosPath(), text) && ParseBackfillPos(text, pos_)) {
    const std::string from =
        "部屋No." + std::to_string(pos_.Slot) + " " + MonthText(pos_.FirstMonth, pos_.Month);
    WriteSystemLog(env_, "Export: 中断した過去データ送信を再開: " + from + " から");
    backfillText_ = QStringLiteral("中断した過去データ送信を再開しています（%1 から）")
                        .arg(QString::fromStdString(from));
    backfilling_ = true;
    backfillLines_ = backfillRecords_ = 0;
    // An empty filePath_ makes BackfillStep read the file again and recount the events before the
    // saved offset.
    fileText_.clear();
    filePath_.clear();
    resume_.start(0);
  }
}

bool TExporter::Apply(const TExportEst& est) {
  // The settings take effect even when the file cannot be written. The result reports only the
  // file.
  est_ = est;
  const bool ok = WriteExportEst(env_, est_);
  // A queue that could not be opened at Start gets another try here.
  if (!queue_.IsOpen()) queue_.Open();
  sender_.SetTarget(QString::fromStdString(est_.Url), QString::fromStdString(est_.Token),
                    est_.Use == 1);
  return ok;
}

bool TExporter::WritePending() {
  const int64_t held = queue_.HeldRecords();
  if (held == 0) return true;
  if (!queue_.WriteHeld()) {
    pendingRetry_.start(kPendingRetryMs);
    return false;
  }
  WriteSystemLog(
      env_, "Export: キュー書込再開: メモリに保持していた " + std::to_string(held) + " 件を書込");
  // Cleared so that the next failed Enqueue logs a new failure line.
  failing_ = false;
  sender_.Kick();
  return true;
}

void TExporter::Enqueue(std::string_view lines, int64_t count) {
  if (count == 0) return;
  // Taken before Add, so the log line can tell whether held lines were written along with these.
  const int64_t held = queue_.HeldRecords();
  // Behind lines still held, so the order stays.
  if (queue_.Add(lines, count)) {
    // The held lines went first, here or when the queue was opened again.
    if (failing_ || held > 0)
      WriteSystemLog(env_, held > 0 ? "Export: キュー書込再開: メモリに保持していた " +
                                          std::to_string(held) + " 件を書込"
                                    : std::string("Export: キュー書込再開"));
    failing_ = false;
    sender_.Kick();
    return;
  }
  // One log line per run of failures, not one per record.
  if (!failing_) {
    WriteSystemLog(env_,
                   "Export: キュー書込失敗（書き込めるまでメモリに保持）: " + queue_.QueuePath());
    failing_ = true;
  }
  pendingRetry_.start(kPendingRetryMs);
  // The sender's signal refreshes the status text, which shows the held count.
  emit sender_.QueueChanged();
}

QString TExporter::StatusText() const {
  // A queue that cannot be written is reported ahead of a sending failure.
  if (queue_.Held() > 0)
    return QStringLiteral("DB送信：キュー書込失敗（%1件を保持中）").arg(queue_.HeldRecords());
  if (est_.Use == 1 && !sender_.Failure().isEmpty())
    return QStringLiteral("DB送信：送信失敗（%1件待ち）").arg(queue_.WaitingRecords());
  return {};
}

void TExporter::RecordClosed(int slot, const TRecDat& record) {
  if (est_.Use != 1 || slot < 1 || slot >= kRoomSlots) return;
  std::string lines;
  // AppendRecordLines returns the number of lines it added. This may be zero, and Enqueue then
  // returns at once.
  const int n = AppendRecordLines(lines, est_.Site, slot, stores_.RoomEst[slot], record);
  Enqueue(lines, n);
}

void TExporter::EventAdded(int slot, const TEventBase& event) {
  if (est_.Use != 1 || slot < 1 || slot >= kRoomSlots) return;
  if (stores_.RoomEst[slot].Use == kUseNone) return;
  // Numbered after the room's events of the same minute added before it (the list holds the new
  // one at its front), as the backfill numbers them in the file's order.
  const int64_t minute = EventMinute(event);
  int sequence = 0;
  const TRoomEventDat& list = stores_.RoomEvent[slot];
  // Index 0 is skipped because it holds the new event. For example, two earlier events in the same
  // minute give sequence 2.
  for (int p = 1; p < kEventCount; ++p)
    if (list.Event[p].Date != 0 && EventMinute(list.Event[p]) == minute) ++sequence;
  std::string line;
  if (AppendEventLine(line, est_.Site, slot, stores_.RoomEst[slot], event, sequence))
    Enqueue(line, 1);
}

bool TExporter::SaveBackfillPos() {
  return WriteWholeFile(BackfillPosPath(), FormatBackfillPos(pos_));
}

float TExporter::BackfillFraction() const {
  // Each room counts thirteen months out of five rooms. For example, slot 3 and month 4 give
  // (2*13+4)/65 ≈ 0.46, capped at 1.
  return std::min(1.0f, static_cast<float>((pos_.Slot - 1) * 13 + pos_.Month) / (5.0f * 13.0f));
}

int TExporter::BackfillStep(int sourceLines) {
  // Held lines are written first, so backfill lines stay behind them. While any are still held,
  // the step does nothing and returns -1.
  if (!WritePending()) return -1;
  // Moves past unused rooms, months beyond the twelfth and files already read, until a position
  // with unread bytes is found or no room is left.
  for (;;) {
    if (pos_.Slot >= kRoomSlots) return 0;
    const TRoomEst& room = stores_.RoomEst[pos_.Slot];
    if (room.Use == kUseNone || pos_.Month > 12) {
      ++pos_.Slot;
      pos_.Month = 0;
      pos_.Offset = 0;
      continue;
    }
    const std::string path =
        GetMonthFilePath(env_, pos_.Slot, MonthOf(pos_.FirstMonth, pos_.Month));
    // A file is read once and kept in fileText_ while the following steps stay in it.
    if (path != filePath_) {
      filePath_ = path;
      eventsOfMinute_.clear();
      // A file that is missing or cannot be read counts as empty, so its month is skipped below.
      if (!ReadWholeFile(path, fileText_)) fileText_.clear();
      // The start-up load reads a file that begins with a byte-order mark from its first record.
      const std::string_view bom = ByteOrderMark(TTextEncoding::Utf8Bom);
      if (std::string_view(fileText_).substr(0, bom.size()) == bom) fileText_.erase(0, bom.size());
      // The events before the position keep their numbers.
      ForEachLine(
          std::string_view(fileText_).substr(0, std::min<size_t>(pos_.Offset, fileText_.size())),
          [&](std::string_view line) {
            TEventBase ev;
            if (!line.empty() && line[0] == 'E' && ParseMonthEventLine(env_, line, ev))
              ++eventsOfMinute_[EventMinute(ev)];
          });
    }
    if (pos_.Offset >= fileText_.size()) {
      ++pos_.Month;
      pos_.Offset = 0;
      continue;
    }
    break;
  }
  const TRoomEst& room = stores_.RoomEst[pos_.Slot];
  std::string_view rest = std::string_view(fileText_).substr(pos_.Offset);
  std::string lines;
  int64_t count = 0;
  int64_t records = 0;
  uint64_t used = 0;
  // sourceLines counts blank lines too. A line may end in LF, CR or CRLF.
  for (int n = 0; n < sourceLines && !rest.empty(); ++n) {
    size_t end = 0;
    while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r') ++end;
    const std::string_view line = rest.substr(0, end);
    if (end < rest.size() && rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n')
      ++end;
    // The terminator is consumed with the line, and a final line without one is clamped to the
    // text. For "T…\r\nE", the CRLF moves end past both bytes.
    end = std::min(end + 1, rest.size());
    rest.remove_prefix(end);
    used += end;
    if (line.empty()) continue;
    if (line[0] == 'T') {
      TRecDat rec{};
      if (ParseMonthRecordLine(env_, line, rec)) {
        const int n = AppendRecordLines(lines, est_.Site, pos_.Slot, room, rec);
        count += n;
        // records counts source records that produced at least one line, while count counts lines.
        records += n > 0 ? 1 : 0;
      }
    } else if (line[0] == 'E') {
      TEventBase ev;
      if (ParseMonthEventLine(env_, line, ev) &&
          AppendEventLine(lines, est_.Site, pos_.Slot, room, ev,
                          eventsOfMinute_[EventMinute(ev)]++)) {
        ++count;
        ++records;
      }
    }
  }
  // On failure the offset is neither moved nor saved, so the same lines are read again next time.
  if (!queue_.Append(lines, count)) return -1;
  backfillLines_ += count;
  backfillRecords_ += records;
  // Bytes consumed, terminators and skipped lines included.
  pos_.Offset += used;
  // Saved after the lines: a crash in between queues them again (they overwrite themselves in
  // the database) and skips nothing.
  SaveBackfillPos();
  if (count > 0) sender_.Kick();
  return 1;
}

int64_t TExporter::Backfill(
    const std::function<void(const std::string& text, float fraction)>& progress) {
  // A resume left running would step the position this call resets.
  resume_.stop();
  if (!queue_.IsOpen() && !queue_.Open()) return -1;
  TDateTime months[13];
  GetLoadMonths(env_.Today(), months);
  const TDateParts first = DecodeDateTime(months[0]);
  // months[0] gives FirstMonth, the oldest of the thirteen months. The backfill starts at room 1
  // and month 0.
  pos_ = TBackfillPos{first.Year * 100 + first.Month, 1, 0, 0};
  backfilling_ = true;
  backfillLines_ = backfillRecords_ = 0;
  filePath_.clear();
  fileText_.clear();
  // Saved at once, so a crash before the first step resumes this fresh backfill rather than an
  // older position.
  SaveBackfillPos();
  int lastSlot = 0;
  for (;;) {
    // Reported before the first step of each room, and after every step below.
    if (progress && pos_.Slot != lastSlot && pos_.Slot < kRoomSlots) {
      lastSlot = pos_.Slot;
      progress("過去データ送信準備中：部屋No." + std::to_string(pos_.Slot), BackfillFraction());
    }
    const int step = BackfillStep(kStepLines);
    if (step < 0) {
      WriteSystemLog(env_, "Export: キュー書込失敗（過去データ送信は次の起動時に再開）: " +
                               queue_.QueuePath());
      backfilling_ = false;
      backfillText_ = QStringLiteral("送信キューに書き込めません");
      emit BackfillChanged();
      return -1;
    }
    if (step == 0) break;
    if (progress)
      progress("過去データ送信準備中：部屋No." + std::to_string(pos_.Slot), BackfillFraction());
    // The sender and the acquisition's ticks run in between.
    QCoreApplication::processEvents();
  }
  backfilling_ = false;
  // Deleted only on completion, so the next start does not resume.
  DeleteFile(BackfillPosPath());
  if (progress) progress("過去データ送信準備完了", 1.0f);
  WriteSystemLog(
      env_, "Export: 過去データ " + std::to_string(backfillRecords_) + " 件を送信キューに追加");
  backfillText_ = QStringLiteral("過去データ %1 件を送信キューに加えました").arg(backfillRecords_);
  emit BackfillChanged();
  // Lines queued, not records.
  return backfillLines_;
}

void TExporter::ResumeStep() {
  // One step per shot of resume_, scheduled again while step returns 1.
  if (!backfilling_) return;
  const int step = BackfillStep(kStepLines);
  if (step > 0) {
    const QString at = QStringLiteral("部屋No.%1 %2")
                           .arg(pos_.Slot)
                           .arg(QString::fromStdString(MonthText(pos_.FirstMonth, pos_.Month)));
    backfillText_ = QStringLiteral("中断した過去データ送信を再開しています（%1）").arg(at);
    emit BackfillChanged();
    resume_.start(0);
    return;
  }
  backfilling_ = false;
  // On failure the position file stays, so the next start resumes from the last saved step.
  if (step < 0) {
    WriteSystemLog(
        env_, "Export: キュー書込失敗（過去データ送信は次の起動時に再開）: " + queue_.QueuePath());
    backfillText_ =
        QStringLiteral("送信キューに書き込めません（過去データ送信は次の起動時に再開）");
  } else {
    DeleteFile(BackfillPosPath());
    WriteSystemLog(env_, "Export: 中断した過去データ送信の再開を完了: " +
                             std::to_string(backfillRecords_) + " 件を送信キューに追加");
    backfillText_ =
        QStringLiteral("中断した過去データ送信を再開し、完了しました: %1 件").arg(backfillRecords_);
  }
  emit BackfillChanged();
}

}  // namespace velk
