// SPDX-License-Identifier: MIT
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/record_csv.h"
#include "store/record_ring.h"

namespace velk::test {

TempFolder::TempFolder() {
  const auto base = std::filesystem::temp_directory_path() / "velk-test-XXXXXX";
  std::string pattern = base.string();
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so on success pattern holds the new
  // folder's name; a failure throws instead of leaving the test without a folder.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // The trailing slash lets callers join a file name by plain concatenation, as folder +
  // "Room1.csv" below does.
  path_ = pattern + "/";
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestEnv::TestEnv(TDateTime now) : clock(now) {
  env.AppFolder = folder.Path();
  env.ClockSource = &clock;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string WriteRoomRecordFile(const std::string& folder) {
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  std::string text = FormatRecordCsvHeader(room);
  const TDateTime first = EncodeDate(2020, 11, 10);
  for (int i = 0; i < 600; ++i) {
    TRecDat r{};
    r.Time = first + i * kPeriodDays;
    r.Item[kAirTemperature] = {1, 20.5f, 21, 20};
    // Only record 287 carries a memo; every record has the same air temperature cell.
    text += FormatRecordCsvLine(i == 287 ? " 摘葉" : "", r);
  }
  const std::string path = folder + "Room1.csv";
  // The text is built as UTF-8 and stored converted to CP932.
  WriteFile(path, Utf8ToCp932(text));
  return path;
}

}  // namespace velk::test
