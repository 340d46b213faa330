// SPDX-License-Identifier: MIT
#include "export/exporter.h"

#include <QCoreApplication>
#include <QString>

#include "base/file_io.h"
#include "export/line_protocol.h"
#include "store/month_files.h"
#include "store/system_log.h"

namespace velk {

TExporter::TExporter(const TAppEnv& env, const TStores& stores, QObject* parent)
    : QObject(parent),
      env_(env),
      stores_(stores),
      queue_(GetExportFolder(env)),
      sender_(env, queue_, this) {}

void TExporter::Start() {
  ReadExportEst(env_, est_);
  if (!queue_.Open()) WriteSystemLog(env_, "Export: キューを開けません: " + queue_.QueuePath());
  sender_.SetTarget(QString::fromStdString(est_.Url), QString::fromStdString(est_.Token),
                    est_.Use == 1);
}

bool TExporter::Apply(const TExportEst& est) {
  est_ = est;
  const bool ok = WriteExportEst(env_, est_);
  if (!queue_.IsOpen()) queue_.Open();
  sender_.SetTarget(QString::fromStdString(est_.Url), QString::fromStdString(est_.Token),
                    est_.Use == 1);
  return ok;
}

void TExporter::Enqueue(std::string_view lines, int64_t count) {
  if (count == 0) return;
  if (!queue_.Append(lines, count)) {
    if (!failing_) WriteSystemLog(env_, "Export: キュー書込失敗: " + queue_.QueuePath());
    failing_ = true;
    return;
  }
  failing_ = false;
  sender_.Kick();
}

void TExporter::RecordClosed(int slot, const TRecDat& record) {
  if (est_.Use != 1 || slot < 1 || slot >= kRoomSlots) return;
  std::string lines;
  const int n = AppendRecordLines(lines, est_.Site, slot, stores_.RoomEst[slot], record);
  Enqueue(lines, n);
}

void TExporter::EventAdded(int slot, const TEventBase& event) {
  if (est_.Use != 1 || slot < 1 || slot >= kRoomSlots) return;
  if (stores_.RoomEst[slot].Use == kUseNone) return;
  std::string line;
  if (AppendEventLine(line, est_.Site, slot, stores_.RoomEst[slot], event)) Enqueue(line, 1);
}

int64_t TExporter::Backfill(
    const std::function<void(const std::string& text, float fraction)>& progress) {
  if (!queue_.IsOpen() && !queue_.Open()) return -1;
  TDateTime months[13];
  GetLoadMonths(env_.Today(), months);
  int rooms = 0;
  for (int s = 1; s < kRoomSlots; ++s) rooms += stores_.RoomEst[s].Use != kUseNone ? 1 : 0;
  int64_t total = 0;
  int done = 0;
  for (int s = 1; s < kRoomSlots; ++s) {
    const TRoomEst& room = stores_.RoomEst[s];
    if (room.Use == kUseNone) continue;
    for (int m = 0; m < 13; ++m) {
      if (progress)
        progress("過去データ送信準備中：部屋No." + std::to_string(s),
                 static_cast<float>(done * 13 + m) / static_cast<float>(rooms * 13));
      std::string text;
      if (!ReadWholeFile(GetMonthFilePath(env_, s, months[m]), text)) continue;
      std::string lines;
      int64_t count = 0;
      int read = 0;
      bool ok = true;
      // Queues what was read so far; the sender and the acquisition's ticks run in between.
      const auto flush = [&] {
        if (!queue_.Append(lines, count)) return false;
        total += count;
        lines.clear();
        count = 0;
        sender_.Kick();
        QCoreApplication::processEvents();
        return true;
      };
      ForEachLine(text, [&](std::string_view line) {
        if (!ok || line.empty()) return;
        if (line[0] == 'T') {
          TRecDat rec{};
          if (ParseMonthRecordLine(env_, line, rec))
            count += AppendRecordLines(lines, est_.Site, s, room, rec);
        } else if (line[0] == 'E') {
          TEventBase ev;
          if (ParseMonthEventLine(env_, line, ev) && AppendEventLine(lines, est_.Site, s, room, ev))
            ++count;
        }
        if (++read % 1024 == 0) ok = flush();
      });
      if (!ok || !flush()) {
        WriteSystemLog(env_, "Export: キュー書込失敗: " + queue_.QueuePath());
        return -1;
      }
    }
    ++done;
  }
  if (progress) progress("過去データ送信準備完了", 1.0f);
  WriteSystemLog(env_, "Export: 過去データ " + std::to_string(total) + " 行を送信キューに追加");
  return total;
}

}  // namespace velk
