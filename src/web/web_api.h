// SPDX-License-Identifier: MIT
// The read-only API and the fixed list of pages and files of the web page, answered from the
// stores. Every text and mark of the status table comes from the current status view's model.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/live_value_table.h"
#include "base/date_time.h"
#include "store/stores.h"
#include "views/now_status.h"
#include "web/web_request.h"
#include "web/web_time.h"

namespace velk {

constexpr int kMaxRecordDays = 31;

struct TWebContext {
  const TStores* Stores = nullptr;
  const TSystemSts* Status = nullptr;  // reception state; null: nothing known
  TDateTime Now = 0;
  // The active alarm lines of a room slot; unset where there is no alarm feature.
  std::function<std::vector<std::string>(int slot)> ActiveAlarms;
  // The cultivation text of a room slot as the main window's header shows it; unset: empty.
  std::function<std::string(int slot)> GrowthText;
};

enum class TRecordsFormat { Json, Csv };

// The 5-minute records of a slot with from <= Time < to, oldest first, written a slice at a time
// so that a long period never holds the event loop. The first step copies the records of the
// range: what it writes stays consistent whatever the ring does between steps.
class TRecordsWriter {
 public:
  TRecordsWriter(const TStores& stores, int slot, TDateTime from, TDateTime to,
                 TRecordsFormat format);
  // Writes up to `count` more records (the head and the copy come first); true once the body
  // is whole.
  bool Step(size_t count);
  bool Done() const { return done_; }
  std::string& Body() { return body_; }

 private:
  void Begin();
  const TStores& stores_;
  int slot_;
  TDateTime from_, to_;
  TRecordsFormat format_;
  bool begun_ = false;
  bool done_ = false;
  std::vector<TRecDat> records_;  // the copy, oldest first
  size_t next_ = 0;
  TIsoWriter iso_;
  std::string body_;
};

struct TWebResponse {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  std::string FileName;  // for a download: the name offered to save it under
  // Set for a body written in slices: Body is empty until the writer is done.
  std::shared_ptr<TRecordsWriter> Writer;
};

// Runs the response's writer, if any, to the end and moves its text into Body.
void CompleteBody(TWebResponse& response);

// The status table of a slot, computed at most once per second of the clock: the live record
// changes once a second, so every request within that second shares one scan of the ring.
class TNowStatusCache {
 public:
  const TNowStatus& Get(const TStores& stores, int slot, TDateTime now);

 private:
  TNowStatus status_[kRoomSlots] = {};
  int64_t second_[kRoomSlots] = {-1, -1, -1, -1, -1, -1};
};

// A page or a file of the fixed list: the name of its content and its type.
struct TStaticFile {
  std::string_view Name;
  std::string_view ContentType;
};
// "/" is the overview, "/room/1" to "/room/5" the page of a room, "/static/…" the fixed files;
// anything else is null.
const TStaticFile* FindStaticFile(std::string_view path);
// Every name FindStaticFile can give.
std::vector<std::string_view> StaticFileNames();

// True for the paths of the API.
bool IsApiPath(std::string_view path);

// Answers /api/v1/…; 404 for any other path.
TWebResponse HandleApiRequest(const TWebRequest& request, const TWebContext& context,
                              TNowStatusCache& cache);

std::string RoomsJson(const TWebContext& context, TNowStatusCache& cache);
std::string NowJson(const TWebContext& context, int slot, TNowStatusCache& cache);
std::string EventsJson(const TStores& stores, int slot);
// The 5-minute records of the slot with from <= Time < to, oldest first.
std::string RecordsJson(const TStores& stores, int slot, TDateTime from, TDateTime to);
// The same as CSV in UTF-8 with a byte-order mark: date and time, then the average of each item.
std::string RecordsCsv(const TStores& stores, int slot, TDateTime from, TDateTime to);

// The period of a records request: "from" and "to" (a date alone for "to" means the whole day),
// at most 31 days. False with a message for the grower otherwise.
bool ParseRecordRange(std::string_view query, TDateTime& from, TDateTime& to, std::string& message);

// {"error": message}
std::string ErrorJson(std::string_view message);

}  // namespace velk
