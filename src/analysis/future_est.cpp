// SPDX-License-Identifier: MIT
#include "analysis/future_est.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/date_format.h"
#include "base/number_format.h"
#include "settings/ini_file.h"
#include "store/system_log.h"

namespace velk {
namespace {

// Pairs a day-kind code with the name that RefDayText puts before the date.
struct TDayKindEntry {
  int32_t Code;
  const char* Name;
};

// DayKindName searches this table in order; a code not listed here, 0 included, has no name, so
// its reference day shows as the date alone.
const TDayKindEntry kDayKinds[] = {
    {1, "最新日"},    {6, "栽培開始日"}, {9, "栽培終了日"},  {11, "播種日"},
    {12, "定植日"},   {21, "発芽日"},    {22, "本葉出芽日"}, {23, "花芽出芽日"},
    {24, "開花日"},   {25, "着果日"},    {41, "害虫発生日"}, {45, "病害発生日"},
    {51, "接ぎ木日"}, {52, "葉かき日"},  {53, "芽かき日"},   {54, "摘芯日"},
    {55, "摘果日"},   {61, "収穫日"},    {71, "防除作業日"},
};

constexpr char kSection[] = "FutureEst";

// Appends the panel number to the key name, so each panel keeps its own keys in the one section:
// Key("BDay", 1) gives "BDay1".
std::string Key(const char* name, int panel) {
  return name + std::to_string(panel);
}

}  // namespace

// Each panel first gets the struct defaults (Target 1, MEvent kDayLatest, no Base), then `now` for
// both reference days.
void SetDefaultFutureEst(TDateTime now, TFutureEst (&est)[kFuturePanels]) {
  for (TFutureEst& e : est) {
    e = TFutureEst{};
    e.BDay = now;
    e.MDay = now;
  }
}

void ClearFutureResult(TFutureResult& result) {
  // TFutureResult holds only numbers, bools and a float array, so zeroing its bytes gives the
  // all-zero result that means nothing was computed.
  std::memset(&result, 0, sizeof result);
}

const char* DayKindName(int32_t code) {
  for (const TDayKindEntry& k : kDayKinds) {
    if (k.Code == code) return k.Name;
  }
  return nullptr;
}

std::string RefDayText(int32_t kind, TDateTime day) {
  const std::string date = FormatDateTime(kFmtJpDate, day);
  const char* name = DayKindName(kind);
  return name ? std::string(name) + ":" + date : date;
}

std::string FutureDateText(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  std::string out = FormatShortDate(t);
  if (p.Hour == 0 && p.Minute == 0 && p.Second == 0) return out;
  // 16 bytes hold the longest time text, " 23:59:59", and its terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, " %d:%02d:%02d", p.Hour, p.Minute, p.Second);
  return out + buf;
}

bool SaveFutureEst(const TAppEnv& env, const std::string& path,
                   const TFutureEst (&est)[kFuturePanels]) {
  TIniFile ini;
  // The file is read first so that writing this section keeps everything else in it; a file that
  // does not load stops the save before anything is written.
  if (!ini.Load(path)) {
    WriteSystemLog(env, "Future: 設定保存異常: " + path);
    return false;
  }
  for (int p = 0; p < kFuturePanels; ++p) {
    const TFutureEst& e = est[p];
    ini.Write(kSection, Key("Target", p), std::to_string(e.Target));
    ini.Write(kSection, Key("BEvent", p), std::to_string(e.BEvent));
    ini.Write(kSection, Key("BDay", p), FutureDateText(e.BDay));
    ini.Write(kSection, Key("MEvent", p), std::to_string(e.MEvent));
    ini.Write(kSection, Key("MDay", p), FutureDateText(e.MDay));
    ini.Write(kSection, Key("LaterDays", p), std::to_string(e.LaterDays));
    ini.Write(kSection, Key("OverVal", p), FormatFloat(e.OverVal));
    // A missing Base is written as an empty value, not removed; on loading, Base is set only from
    // a text that parses as a number.
    ini.Write(kSection, Key("Base", p), e.Base ? FormatFloat(*e.Base) : std::string());
  }
  if (ini.Save(path)) return true;
  WriteSystemLog(env, "Future: 設定保存異常: " + path);
  return false;
}

bool LoadFutureEst(const TAppEnv& env, const std::string& path, TFutureEst (&est)[kFuturePanels]) {
  TIniFile ini;
  if (!ini.Load(path)) {
    WriteSystemLog(env, "Future: 設定読込異常: " + path);
    return false;
  }
  // The defaults come only after the file has loaded, so a failed load leaves `est` as it was;
  // from here on, any key that is missing or does not parse keeps its default.
  SetDefaultFutureEst(env.Now(), est);
  for (int p = 0; p < kFuturePanels; ++p) {
    TFutureEst& e = est[p];
    auto readInt = [&](const char* name, int32_t& field) {
      int32_t v;
      const auto text = ini.Read(kSection, Key(name, p));
      if (text && TryParseInt(*text, v)) field = v;
    };
    auto readDate = [&](const char* name, TDateTime& field) {
      TDateTime v;
      const auto text = ini.Read(kSection, Key(name, p));
      // Only calendar dates the views can show; a time alone is no reference day.
      if (text && text->find('/') != std::string::npos && ParseDateTimeText(*text, v) && v > 0)
        field = v;
    };
    readInt("Target", e.Target);
    readInt("BEvent", e.BEvent);
    readDate("BDay", e.BDay);
    readInt("MEvent", e.MEvent);
    readDate("MDay", e.MDay);
    // LaterDays goes through a 32-bit copy seeded with its current value, because the field itself
    // is only 16 bits wide.
    int32_t later = e.LaterDays;
    readInt("LaterDays", later);
    // A day number outside 16 bits does not read: the default, never a wrapped value.
    if (later >= 0 && later <= UINT16_MAX) e.LaterDays = static_cast<uint16_t>(later);
    double v;
    if (const auto text = ini.Read(kSection, Key("OverVal", p)); text && TryParseFloat(*text, v))
      e.OverVal = v;
    if (const auto text = ini.Read(kSection, Key("Base", p)); text && TryParseFloat(*text, v))
      e.Base = v;
  }
  // Missing or unreadable keys are no failure here; only a file that does not load is.
  return true;
}

}  // namespace velk
