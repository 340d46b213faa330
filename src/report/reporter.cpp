// SPDX-License-Identifier: MIT
#include "report/reporter.h"

#include "analysis/future_est.h"
#include "base/date_format.h"
#include "report/report_chart.h"
#include "report/report_text.h"
#include "settings/settings_files.h"
#include "store/system_log.h"

namespace velk {

TReporter::TReporter(const TAppEnv& env, const TStores& stores, QObject* parent)
    : QObject(parent), env_(env), stores_(stores) {}

void TReporter::LoadSettings() {
  ReadReportEst(env_, est_);
  lastSent_ = ReadReportLastSent(env_);
}

bool TReporter::ApplySettings(const TReportEst& est) {
  est_ = est;
  return WriteReportEst(env_, est_);
}

std::optional<double> TReporter::AccumulationBase() const {
  TFutureEst est[kFuturePanels];
  SetDefaultFutureEst(env_.Now(), est);
  // A site file without the section leaves the defaults: no base.
  LoadFutureEst(env_, GetSiteEstPath(env_), est);
  for (const TFutureEst& e : est) {
    if (e.Target == kAirTemperature) return e.Base;
  }
  return std::nullopt;
}

TDailyReport TReporter::BuildReport(TDateTime day) const {
  return BuildDailyReport(stores_, day, AccumulationBase());
}

TReportMessage TReporter::BuildMessage(TDateTime day) const {
  const TDailyReport report = BuildReport(day);
  TReportMessage m;
  m.Subject = ReportSubject(stores_, report);
  m.Text = ReportMailText(stores_, report);
  m.ShortText = ReportShortText(stores_, report, kReportShortBytes);
  m.Png = ReportChartPng(stores_, report).toStdString();
  m.PngName = "report-" + FormatDateTime("yyyymmdd", report.Day) + ".png";
  return m;
}

std::string TReporter::MailText(TDateTime day) const {
  return ReportMailText(stores_, BuildReport(day));
}

bool TReporter::Send(TDateTime day) {
  const bool ok = sender_ && sender_(BuildMessage(day));
  WriteSystemLog(env_, std::string("Report: 日報 ") + FormatDateTime(kFmtDate, day) +
                           (ok ? " 送信待ちに追加" : " 送信先なし、または送信待ちへの追加失敗"));
  return ok;
}

void TReporter::Check() {
  TDateTime day = 0;
  if (!ReportDue(est_, env_.Now(), lastSent_, day)) return;
  // Counted as done whatever came of it: a report that cannot go is logged once, not every
  // second; the queue retries what it took.
  const bool ok = Send(day);
  lastSent_ = day;
  WriteReportLastSent(env_, day);
  emit Sent(day, ok);
}

bool TReporter::SendNow() {
  const TDateTime day = Yesterday();
  const bool ok = Send(day);
  // The scheduled report of the same day would say it again.
  if (ok && day > lastSent_) {
    lastSent_ = day;
    WriteReportLastSent(env_, day);
  }
  emit Sent(day, ok);
  return ok;
}

}  // namespace velk
