// SPDX-License-Identifier: MIT
// The export of a monitoring instance: reads the settings, queues the lines of each closing and
// each added event (rooms 1 to 5 in use, while the export is on), and drives the sender. The
// composition root connects it to the acquisition cycle and to AddEvent.
#pragma once

#include <QObject>
#include <functional>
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

  // Reads the settings and opens the queue; what an earlier run left is sent first.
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

  TExportQueue& Queue() { return queue_; }
  TExportSender& Sender() { return sender_; }

 private:
  void Enqueue(std::string_view lines, int64_t count);

  const TAppEnv& env_;
  const TStores& stores_;
  TExportEst est_;
  TExportQueue queue_;
  TExportSender sender_;
  bool failing_ = false;  // a queue write failure was logged
};

}  // namespace velk
