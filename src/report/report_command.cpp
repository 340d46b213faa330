// SPDX-License-Identifier: MIT
#include "report/report_command.h"

#include <QFile>
#include <cstdio>
#include <string>

#include "base/date_format.h"
#include "report/report_chart.h"
#include "report/report_load.h"
#include "report/report_text.h"
#include "report/reporter.h"

namespace velk {
namespace {

// The value of "--report=day", or "" for "--report" alone.
std::string ReportDayOption(int argc, char** argv) {
  // Scans from argv[1] and takes the first "--report=" argument; substr(9) drops exactly that
  // nine-character prefix, so "--report=" with nothing after it gives "", the same as plain
  // "--report".
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--report=", 0) == 0) return a.substr(9);
  }
  return {};
}

std::string OptionValue(int argc, char** argv, const std::string& name) {
  // The bound i + 1 < argc skips a name that is the last argument, since no value follows it, and
  // that case yields "".
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return {};
}

}  // namespace

bool WantsReport(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--report" || a.rfind("--report=", 0) == 0) return true;
  }
  return false;
}

int RunReportCommand(const TAppEnv& env, TStores& stores, int argc, char** argv) {
  // The day defaults to the one before today; a day text that does not parse exits with 2 before
  // any store is read.
  TDateTime day = env.Today() - 1;
  const std::string dayText = ReportDayOption(argc, argv);
  if (!dayText.empty() && !ParseDateText(dayText, day)) {
    std::fprintf(stderr, "--report: 日付は yyyy/mm/dd で指定してください: %s\n", dayText.c_str());
    return 2;
  }
  // A failed load is only reported: the report is still built and printed from whatever the stores
  // hold.
  if (!LoadReportStores(env, stores)) {
    std::fprintf(stderr, "--report: 記録が見つかりません (%s)\n", env.AppFolder.c_str());
  }
  TReporter reporter(env, stores);
  const TDailyReport report = reporter.BuildReport(day);
  std::printf("件名: %s\n\n%s", ReportSubject(stores, report).c_str(),
              ReportMailText(stores, report).c_str());
  // The short text is already cut to kReportShortBytes by ReportShortText.
  std::printf("\n--- LINE・ntfy ---\n%s",
              ReportShortText(stores, report, kReportShortBytes).c_str());
  const std::string png = OptionValue(argc, argv, "--report-png");
  if (!png.empty()) {
    QFile file(QString::fromStdString(png));
    const QByteArray bytes = ReportChartPng(stores, report);
    // It counts as saved only when the file opens and every byte of the PNG is written; either way
    // the exit code stays 0.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    std::fprintf(saved ? stdout : stderr, "%s: %s\n", saved ? "Chart saved" : "Chart failed",
                 png.c_str());
  }
  // Flushes stdout so everything printed is out before the exit code is returned.
  std::fflush(stdout);
  return 0;
}

}  // namespace velk
