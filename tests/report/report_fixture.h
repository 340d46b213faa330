// SPDX-License-Identifier: MIT
// The report's fixture day, 12 December 2026, worked out by hand. Room 1 ("1号棟", cultivating
// since 10 December) has 5-minute records stamped
//   00:00-05:55  72 records  air 10 (max 11, min 9)   humidity 90  CO2 500  radiation 0
//   06:00-07:55  24 records  without any value
//   08:00-15:55  96 records  air 20 (max 25, 30 at 12:00, min 18)  humidity 60  CO2 400
//                            radiation 0.5 kW/m²
//   16:00-17:55  24 records  without any value
//   18:00-23:55  72 records  air 12 (max 13, min 11, 5 at 23:00)  humidity 85  CO2 600  radiation 0
// and a record on either side of the day that must not count (23:55 the day before: air -50;
// 00:00 the day after: air 100). Daily records: 11 December 15.0, 10 December 12.0, 9 December
// 50.0 (before the begin), and a stale one of the day itself (99.0, built before its end).
// Events: 02:41 "警報: 気温 3.2℃ 下限5.0未満", 03:10 "警報解除: 気温", 09:12 "灌水20分", and one
// on either side of the day. Room 2 ("2号棟") is in use and holds only records of the day before;
// room 3 is not in use. The site is Tokyo (sunrise near 06:40, sunset near 16:30 that day).
//
// By hand, room 1: 240 records; air max 30, mean 3504 / 240 = 14.6, min 5; day (08:00-15:55)
// 20.0, night 1584 / 144 = 11.0, difference 9.0; humidity 90 / 76.5 / 60; CO2 600 / 490 / 400;
// radiation 96 × 0.5 × 0.3 = 14.4 MJ/m²; nothing received for 4 hours, longest 05:55 to 07:55;
// accumulation from 10 December: 12 + 15 + 14.6 = 41.6, with base 10: 2 + 5 + 4.6 = 11.6.
#pragma once

#include "base/date_time.h"
#include "store/stores.h"

namespace velk::test {

inline const TDateTime kReportDay = EncodeDate(2026, 12, 12);

// Fills rooms 1 to 3 and the site of `stores` as described above.
void FillReportFixture(TStores& stores);

// One 5-minute record at `t` with every cell of items 0 to 3 valid.
TRecDat ReportRecord(TDateTime t, float radiation, float air, float airMax, float airMin,
                     float humidity, float co2);

}  // namespace velk::test
