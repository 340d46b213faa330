// SPDX-License-Identifier: MIT
// The picture of the report's day: per room one panel with the air temperature, humidity and
// CO2 over 0 to 24 h, drawn with the charts of the views offscreen and encoded as PNG.
#pragma once

#include <QByteArray>
#include <QSize>

#include "report/daily_report.h"
#include "store/stores.h"

namespace velk {

// The picture's size for a report of `rooms` rooms: 720 pixels wide, 240 per room.
QSize ReportChartSize(int rooms);
// The PNG; empty when the report holds no room or the picture cannot be made. Needs a
// QGuiApplication (the offscreen platform does).
QByteArray ReportChartPng(const TStores& stores, const TDailyReport& report);

}  // namespace velk
