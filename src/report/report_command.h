// SPDX-License-Identifier: MIT
// "--report": the daily report printed for a quick look, without any window and without writing
// anything. "--report=yyyy/mm/dd" prints that day's; "--report-png FILE" also saves the chart.
#pragma once

#include "base/app_env.h"
#include "store/stores.h"

namespace velk {

// True when the command line asks for a report ("--report" or "--report=day").
bool WantsReport(int argc, char** argv);
// Loads the stores from the files, prints the report and returns the exit code (0 when printed,
// 2 for a day that does not read). Needs a QGuiApplication for the chart.
int RunReportCommand(const TAppEnv& env, TStores& stores, int argc, char** argv);

}  // namespace velk
