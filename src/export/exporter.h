// SPDX-License-Identifier: MIT
// The export of a monitoring instance: reads the settings, queues the lines of each closing and
// each added event (rooms 1 to 5 in use, while the export is on), and drives the sender. The
// composition root connects it to the acquisition cycle and to AddEvent.
//
// Lines that cannot be written to the queue (a full disk) are held by the queue, ahead of later
// ones, until a retry writes them. The backfill keeps its position in Sys/Export/backfill
// after every step, so that one cut short by a crash or a kill goes on at the next start.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

#include "base/app_env.h"
#include "export/export_est.h"
#include "export/export_queue.h"
#include "export/export_sender.h"
#include "store/stores.h"

namespace velk {

class TExporter : public QObject {
  Q_OBJECT
 public:
  TExporter(const TAppEnv& env, const TStores& stores, QObject* parent = nullptr);

  // Reads the settings and opens the queue; what an earlier run left is sent first, and a
  // backfill it left unfinished goes on (in steps on the event loop).
  void Start();
  const TExportEst& Est() const { return est_; }
  // Writes the settings and sends with them. False when the file could not be written.
  bool Apply(const TExportEst& est);

  // Queue the lines of a closed record or an added event (nothing while the export is off).
  void RecordClosed(int slot, const TRecDat& record);
  void EventAdded(int slot, const TEventBase& event);

  // Queues every record and event of the monthly files of the last thirteen months of every
  // room in use. `progress` gets a text and a fraction 0 to 1 between files. Returns the
  // number of lines queued, -1 when the queue could not be written.
  int64_t Backfill(const std::function<void(const std::string& text, float fraction)>& progress);
  // A backfill left by an earlier run is being finished.
  bool Resuming() const { return resume_.isActive(); }
  // What the backfill (or the resume of one) last did, for the dialog until the next backfill
  // ("" before any).
  const QString& BackfillText() const { return backfillText_; }

  // Records held because the queue could not be written.
  int64_t Unwritten() const { return queue_.HeldRecords(); }
  // A short warning for the main window's status bar: the queue cannot be written, or sending
  // fails; empty while all is well or the export is off.
  QString StatusText() const;

  TExportQueue& Queue() { return queue_; }
  TExportSender& Sender() { return sender_; }

  // The position of a backfill in progress.
  struct TBackfillPos {
    int FirstMonth = 0;  // yyyymm of the oldest of the thirteen months
    int Slot = 1;
    int Month = 0;        // 0 to 12 from FirstMonth
    uint64_t Offset = 0;  // bytes of the month's file already queued
  };

 signals:
  // The backfill moved on or ended (its text changed).
  void BackfillChanged();

 private:
  void Enqueue(std::string_view lines, int64_t count);
  // Writes the held lines; true when none are left.
  bool WritePending();
  // Queues up to `sourceLines` lines of the backfill's files from the position on and saves the
  // position. 1: more to do, 0: done, -1: the queue could not be written.
  int BackfillStep(int sourceLines);
  bool SaveBackfillPos();
  std::string BackfillPosPath() const;
  void ResumeStep();
  float BackfillFraction() const;

  const TAppEnv& env_;
  const TStores& stores_;
  TExportEst est_;
  TExportQueue queue_;
  TExportSender sender_;
  bool failing_ = false;  // a queue write failure was logged
  QTimer pendingRetry_;

  bool backfilling_ = false;
  TBackfillPos pos_;
  std::string fileText_;  // the monthly file being read, after its byte-order mark
  std::string filePath_;
  std::map<int64_t, int> eventsOfMinute_;  // events of the file met so far, per minute
  int64_t backfillLines_ = 0;
  int64_t backfillRecords_ = 0;  // closings and events, as the grower counts them
  QTimer resume_;
  QString backfillText_;
};

// The position file's text and its reading (false for anything else).
std::string FormatBackfillPos(const TExporter::TBackfillPos& pos);
bool ParseBackfillPos(std::string_view text, TExporter::TBackfillPos& pos);

}  // namespace velk
