// SPDX-License-Identifier: MIT
// Sends the daily report: once a day at its time for the day before, at start when the day's
// report is missing, and at once on request. What it sends is built from the stores; how it
// goes out (the notifier's queue, on the channels chosen for reports) is handed in by the
// composition root.
#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "alarms/notifier.h"
#include "base/app_env.h"
#include "report/daily_report.h"
#include "report/report_est.h"
#include "store/stores.h"

namespace velk {

// Bytes of the short text at most: within what ntfy takes in one message and LINE in one text.
inline constexpr size_t kReportShortBytes = 3800;

class TReporter : public QObject {
  Q_OBJECT
 public:
  TReporter(const TAppEnv& env, const TStores& stores, QObject* parent = nullptr);

  // Queues the report (TNotifier::PostReport); true when a channel took it.
  using TSender = std::function<bool(const TReportMessage&)>;
  void SetSender(TSender sender) { sender_ = std::move(sender); }

  // [report] and the last day sent, from the site file.
  void LoadSettings();
  const TReportEst& Settings() const { return est_; }
  // Takes new settings into use and writes them; false after a logged failure.
  bool ApplySettings(const TReportEst& est);
  TDateTime LastSent() const { return lastSent_; }

  // Once a second once the stores are loaded: sends the due report when it has not gone yet.
  void Check();
  // The day before today by the clock.
  TDateTime Yesterday() const { return env_.Today() - 1; }
  // Yesterday's report at once, whatever the settings; false when it could not be queued.
  bool SendNow();

  // The report of `day` with the base of the forecast's air-temperature accumulation.
  TDailyReport BuildReport(TDateTime day) const;
  TReportMessage BuildMessage(TDateTime day) const;
  // The mail's text alone (for a look on screen or on the command line).
  std::string MailText(TDateTime day) const;

 signals:
  void Sent(TDateTime day, bool ok);

 private:
  // The base temperature of the first forecast panel that accumulates the air temperature.
  std::optional<double> AccumulationBase() const;
  bool Send(TDateTime day);

  const TAppEnv& env_;
  const TStores& stores_;
  TSender sender_;
  TReportEst est_;
  TDateTime lastSent_ = 0;
};

}  // namespace velk
