// SPDX-License-Identifier: MIT
// The picture of the report's day, drawn for a phone: per room a caption and one panel each for
// the air temperature, humidity and CO2 over 0 to 24 h, below a legend. It is laid out 360
// pixels wide and rendered at twice that (720 pixels), so that a phone showing it at its width
// keeps every text at 14 pixels or more. Each item has one scale across the rooms, so that rooms
// compare at a glance; the room's alarm limits are a shaded band, alarm and memo times are marks
// of their own shape, and the colours are ones that colour-blind growers tell apart.
#pragma once

#include <QByteArray>
#include <QSize>

#include "report/daily_report.h"
#include "store/stores.h"

class QCustomPlot;

namespace velk {

// The layout's width in pixels, and the scale at which it is rendered.
inline constexpr int kReportChartLayoutWidth = 360;
inline constexpr double kReportChartScale = 2.0;
// The smallest text of the layout, in its pixels.
inline constexpr int kReportChartTextPx = 15;

// The picture's size in pixels for a report of `rooms` rooms.
QSize ReportChartSize(int rooms);
// Draws the report's picture into `plot` (cleared first), at the layout's size for the rooms.
void DrawReportChart(QCustomPlot& plot, const TStores& stores, const TDailyReport& report);
// The PNG; empty when the report holds no room or the picture cannot be made. Needs a
// QGuiApplication (the offscreen platform does).
QByteArray ReportChartPng(const TStores& stores, const TDailyReport& report);

}  // namespace velk
