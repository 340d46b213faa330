// SPDX-License-Identifier: MIT
#include "store/pending_writes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/file_io.h"
#include "store/line_append.h"
#include "store/month_files.h"
#include "store/pending_spill.h"
#include "store/record_csv.h"
#include "store/system_log.h"

namespace velk {
namespace {

// The log prefix for a line whose append failed, picked by the line's kind; RecordCsv and any
// other value share the CSV message.
std::string_view FailureMessage(TPendingKind kind) {
  switch (kind) {
    case TPendingKind::MonthRecord:
      return "DataAccess: TDBファイル時データ追記失敗: ";
    case TPendingKind::MonthEvent:
      return "DataAccess: TDBファイルイベント書込失敗: ";
    default:
      return "DataAccess: 既存CSVファイル追記失敗: ";
  }
}

// The path up to and including its last separator, e.g. "/d/Room1_202401.TDB" gives "/d/"; a path
// without a separator comes back whole.
std::string FolderOf(const std::string& path) {
  const size_t sep = path.rfind(kPathSep);
  return sep == std::string::npos ? path : path.substr(0, sep + 1);
}

// One line into its file, with the cut a failed append of that file still owes.
bool WriteLine(const TAppEnv& env, TPendingWrites& pending, const TPendingLine& line) {
  // The cut a failed append of this file still owes goes to the appender, so a torn part of a line
  // is cut back before this line lands.
  uint64_t cut = kNoCut;
  if (const auto owed = pending.CutTo.find(line.Path); owed != pending.CutTo.end()) {
    cut = owed->second;
  }
  const bool ok = line.Kind == TPendingKind::RecordCsv
                      ? AppendRecordCsvText(env, line.Slot, line.Line, &cut)
                      : AppendMonthText(env, line.Path, line.Line, &cut);
  // The appender leaves kNoCut once nothing is owed, or the size still to cut; the map follows it
  // so the file's next line carries that cut.
  if (cut == kNoCut) {
    pending.CutTo.erase(line.Path);
  } else {
    pending.CutTo[line.Path] = cut;
  }
  return ok;
}

}  // namespace

bool WriteOrKeep(const TAppEnv& env, TPendingWrites& pending, TPendingLine line) {
  // What the last run could not write goes first.
  ResumePendingWrites(env, pending);
  const std::string path = line.Path;
  const auto samePath = [&path](const TPendingLine& l) { return l.Path == path; };
  // A waiting line of the same file must reach it first, or the file would get its lines out of
  // order.
  if (std::any_of(pending.Lines.begin(), pending.Lines.end(), samePath)) {
    // Older lines of the file wait: this one goes after them.
    ++pending.Waited;
    pending.Lines.push_back(std::move(line));
    const size_t waiting = pending.Lines.size();
    // A flush that wrote something has saved the spill already.
    if (!FlushPendingWrites(env, pending) && pending.Lines.size() == waiting) {
      SavePendingSpill(env, pending);
    }
    // True only when this line and every older one of its file went out in that flush.
    return std::none_of(pending.Lines.begin(), pending.Lines.end(), samePath);
  }
  // With nothing of this file waiting, the line is written directly; a failure is logged once, and
  // LastTry is set so the retry waits a second.
  if (WriteLine(env, pending, line)) return true;
  WriteSystemLog(env, std::string(FailureMessage(line.Kind)) + path);
  if (pending.Folder.empty()) pending.Folder = FolderOf(path);
  pending.LastTry = env.Now();
  ++pending.Waited;
  pending.Lines.push_back(std::move(line));
  SavePendingSpill(env, pending);
  return false;
}

bool FlushPendingWrites(const TAppEnv& env, TPendingWrites& pending) {
  if (pending.Lines.empty()) return true;
  pending.LastTry = env.Now();
  // Once a file fails in this pass, its later lines are skipped too, so none lands before an older
  // one; other files still get their turn.
  std::set<std::string> failed;
  const size_t waiting = pending.Lines.size();
  for (auto it = pending.Lines.begin(); it != pending.Lines.end();) {
    if (failed.count(it->Path) == 0 && WriteLine(env, pending, *it)) {
      it = pending.Lines.erase(it);
      continue;
    }
    failed.insert(it->Path);
    ++it;
  }
  // The spill is rewritten only when some line left the queue.
  if (pending.Lines.size() != waiting) SavePendingSpill(env, pending);
  if (!pending.Lines.empty()) return false;
  // Waited counts every line queued since the first failure; it is logged and reset only once
  // nothing waits.
  WriteSystemLog(env, "DataAccess: 書込待ちの記録を書き込みました: " +
                          std::to_string(pending.Waited) + "行 " + pending.Folder);
  pending.Folder.clear();
  pending.Waited = 0;
  return true;
}

void RetryPendingWrites(const TAppEnv& env, TPendingWrites& pending) {
  if (pending.Lines.empty()) return;
  // Times are in days, so the difference times 86400 is seconds: 0.4 s since the last try returns
  // here, 1.2 s retries; abs lets a clock set back retry too.
  if (std::abs(env.Now() - pending.LastTry) * 86400 < 1) return;
  FlushPendingWrites(env, pending);
}

bool WriteMonthRecord(const TAppEnv& env, TPendingWrites& pending, int slot,
                      const TRecDat& record) {
  return WriteOrKeep(env, pending,
                     {TPendingKind::MonthRecord, slot, GetMonthFilePath(env, slot, record.Time),
                      FormatMonthRecordLine(record) + "\r\n"});
}

bool WriteMonthEvent(const TAppEnv& env, TPendingWrites& pending, int slot,
                     const TEventBase& event) {
  return WriteOrKeep(env, pending,
                     {TPendingKind::MonthEvent, slot, GetMonthFilePath(env, slot, event.Date),
                      FormatMonthEventLine(event) + "\r\n"});
}

bool WriteRecordCsv(const TAppEnv& env, TPendingWrites& pending, int slot, std::string_view memo,
                    const TRecDat& record) {
  return WriteOrKeep(env, pending,
                     {TPendingKind::RecordCsv, slot, GetRecordCsvPath(env, slot),
                      FormatRecordCsvLine(memo, record)});
}

bool StartRecordCsv(const TAppEnv& env, TPendingWrites& pending, int slot, const TRoomEst& room) {
  if (CreateRecordCsv(env, slot, room)) return true;
  const std::string path = GetRecordCsvPath(env, slot);
  if (FileExists(path)) return false;  // the old file could not be removed: it stays as it is
  const std::string header = FormatRecordCsvHeader(room);
  // The header is split after each CR LF so that every piece is a whole line: "A\r\nB\r\n" queues
  // "A\r\n" then "B\r\n"; a tail without CR LF goes as one piece.
  for (size_t start = 0; start < header.size();) {
    const size_t end = header.find("\r\n", start);
    const size_t next = end == std::string::npos ? header.size() : end + 2;
    WriteOrKeep(env, pending,
                {TPendingKind::RecordCsv, slot, path, header.substr(start, next - start)});
    start = next;
  }
  // False even when the queued header lines were written now, since the file was not made by
  // CreateRecordCsv.
  return false;
}

}  // namespace velk
