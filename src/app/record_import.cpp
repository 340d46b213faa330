// SPDX-License-Identifier: MIT
#include "app/record_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "base/date_format.h"
#include "base/number_format.h"
#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/decimal_parse.h"
#include "store/record_ring.h"
#include "store/record_stats.h"
#include "store/system_log.h"
#include "views/add_event.h"

namespace velk {
namespace {

// Calls fn(field) for every comma-separated field of `text` (a line without commas is one field)
// until fn returns false.
template <typename Fn>
void ForEachField(std::string_view text, Fn&& fn) {
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view field = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!fn(field) || comma == std::string_view::npos) return;
    start = comma + 1;
  }
}

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A date-and-time field is some 20 characters ("2020/11/13 09:05:00", quotes around it at most);
// a longer first field is no date and is neither copied nor converted.
constexpr size_t kMaxDateFieldBytes = 40;
// A memo is a grower's line of text: a longer field is cut there before it is converted.
constexpr size_t kMaxMemoBytes = 16u << 10;
// Header lines hold 30 short fields; only their start is converted.
constexpr size_t kMaxHeaderLineBytes = 64u << 10;
// Records dated later than this after now, or this much older than the newest record kept, are
// stray dates and are skipped.
constexpr double kFutureMarginDays = 1;
constexpr double kMaxSpanDays = 366;

constexpr std::string_view kReasonWrongFormat = "形式が違います";
constexpr std::string_view kReasonUnreadable = "読めません";
constexpr std::string_view kReasonTooLarge = "大きすぎます";

// The first field, when it is short enough to be a date and time; only that far is looked at.
[[gnu::always_inline]] inline bool DateField(std::string_view line, std::string_view& field) {
  const size_t limit = std::min(line.size(), kMaxDateFieldBytes + 1);
  size_t i = 0;
  while (i < limit && line[i] != ',') ++i;
  field = line.substr(0, i);
  return i <= kMaxDateFieldBytes;
}

// The time a first field gives, false when it is no date and time or day 0. The shortest date
// and time is a time such as "9:5".
bool FieldTime(std::string_view field, TDateTime& time) {
  time = 0;
  return field.size() >= 3 && ParseDateTimeText(field, time) && time != 0;
}

// The time of a record line (field 0 as it stands), false when it is no date and time or day 0.
bool RecordLineTime(std::string_view line, TDateTime& time) {
  std::string_view field;
  time = 0;
  return DateField(line, field) && FieldTime(field, time);
}

// Whether the line reaches the memo fields, which follow the date and the 30 values.
bool HasMemoFields(std::string_view line) {
  int commas = 0;
  for (const char c : line) {
    if (c == ',' && ++commas == 1 + 3 * kItemCount) return true;
  }
  return false;
}

// RecordLineTime that remembers the field it read last: runs of lines with the same first field
// (a file of copies of one line) are read once.
class TLineTimeReader {
 public:
  bool Read(std::string_view line, TDateTime& time) {
    std::string_view field;
    if (!DateField(line, field)) return false;
    if (field != field_) {
      field_ = field;
      ok_ = FieldTime(field, time_);
    }
    time = time_;
    return ok_;
  }

 private:
  std::string_view field_ = "\n";  // no first field holds a line break
  TDateTime time_ = 0;
  bool ok_ = false;
};

// The whole file, when it is a regular file of a size a record file can have: an empty reason,
// or why it was not read. Anything else (a folder, a named pipe, a device) is refused before it is
// opened, and the open itself never waits.
std::string_view ReadImportFile(const std::string& path, std::string& out) {
  out.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kReasonUnreadable;
  if (static_cast<uint64_t>(st.st_size) > kMaxImportFileBytes) return kReasonTooLarge;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kReasonUnreadable;
  std::string_view reason;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = kReasonUnreadable;
  } else if (static_cast<uint64_t>(st.st_size) > kMaxImportFileBytes) {
    reason = kReasonTooLarge;
  } else {
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        reason = kReasonUnreadable;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
  }
  ::close(fd);
  if (!reason.empty()) std::string().swap(out);
  return reason;
}

// The end of the line that starts at `start`: the first CR or LF (or the end of the text). Short
// lines are scanned byte by byte, longer ones with memchr.
[[gnu::always_inline]] inline size_t LineEnd(std::string_view text, size_t start) {
  const char* const base = text.data();
  const size_t n = text.size();
  const size_t shortEnd = std::min(n, start + 64);
  for (size_t i = start; i < shortEnd; ++i) {
    if (base[i] == '\n' || base[i] == '\r') return i;
  }
  if (shortEnd == n) return n;
  const void* lf = std::memchr(base + shortEnd, '\n', n - shortEnd);
  const size_t lfAt = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : n;
  const void* cr = std::memchr(base + shortEnd, '\r', lfAt - shortEnd);
  return cr ? static_cast<size_t>(static_cast<const char*>(cr) - base) : lfAt;
}

// The start of the next line after a line ending at `end` (a CR LF pair is one break).
size_t NextLineStart(std::string_view text, size_t end) {
  size_t next = end + 1;
  if (end < text.size() && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
  return next;
}

// From `start`, the start of an empty line, past the run of line breaks there: the lines that
// run holds are added to `lines` (CR LF, LF and CR each end one line). A file of nothing but
// line breaks is crossed at memory speed instead of one empty line at a time.
[[gnu::always_inline]] inline size_t SkipEmptyLines(std::string_view text, size_t start,
                                                    size_t& lines) {
  size_t i = start;
  while (i < text.size() && (text[i] == '\n' || text[i] == '\r')) {
    if (text[i] == '\r' || i == start || text[i - 1] != '\r') ++lines;
    ++i;
  }
  return i;
}

void SetPart(TItemStat& cell, int part, float value) {
  if (part == 0) {
    cell.Avg = value;
  } else if (part == 1) {
    cell.Max = value;
  } else {
    cell.Min = value;
  }
}

}  // namespace

std::string FormatStandardDateTime(TDateTime t) {
  const int64_t ms = ToMilliseconds(t);
  const bool noTime = ms % kMsPerDay == 0;
  const bool noDate = ms >= 0 && ms < kMsPerDay;
  std::string out;
  if (!noDate || noTime) out = FormatShortDate(t);
  if (!noTime) {
    if (!out.empty()) out += ' ';
    out += std::to_string(HourOf(t));
    out += FormatDateTime(":nn:ss", t);
  }
  return out;
}

std::string StripQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '"') out += c;
  }
  return out;
}

bool IsRecordLine(std::string_view line) {
  std::string_view field;
  if (!DateField(line, field)) return false;
  const std::string first = StripQuotes(field);
  TDateTime t;
  return !first.empty() && ParseDateTimeText(first, t);
}

bool ParseNameLine(std::string_view line, TRoomEst& room) {
  std::string_view first;
  if (!DateField(line, first)) return false;
  if (first.empty()) return true;
  TDateTime t;
  if (!ParseDateTimeText(first, t)) return false;
  room.Name = FormatStandardDateTime(t);
  return true;
}

namespace {

// Calls fn(item, column, field) for each non-empty field after the first, three columns an item.
template <typename Fn>
void ForEachItemField(std::string_view line, Fn fn) {
  int k = 0;
  ForEachField(line, [&](std::string_view raw) {
    if (k++ == 0) return true;
    const int item = (k - 2) / 3;
    if (item >= kItemCount) return false;
    const std::string field = StripQuotes(raw);
    if (!field.empty()) fn(item, (k - 2) % 3, field);
    return true;
  });
}

}  // namespace

void ParseItemLine(std::string_view line, TRoomEst& room) {
  ForEachItemField(line, [&](int item, int column, const std::string& field) {
    TDataEst& d = room.Data[item];
    switch (column) {
      case 0:
        d.Name = field;
        break;
      case 1:
        d.CCM = field;
        break;
      default: {
        int32_t dec = 0;
        d.Dec = TryParseInt(field, dec) ? static_cast<uint8_t>(dec & 0xFF) : 0;
      }
    }
  });
}

void ParseUnitLine(std::string_view line, TRoomEst& room) {
  ForEachItemField(line, [&](int item, int column, const std::string& field) {
    TDataEst& d = room.Data[item];
    double value = 0;
    switch (column) {
      case 0:
        d.Unit = field;
        break;
      case 1:
        d.UpperLimit = TryParseFloat(field, value) ? value : 0;
        break;
      default:
        d.LowerLimit = TryParseFloat(field, value) ? value : 0;
    }
  });
}

namespace {

// A record line after its time: the values and the memos.
void ParseRecordFields(std::string_view line, TDateTime time, TParsedRecordLine& out,
                       TMemoDecoder decode) {
  out.Record = TRecDat{};
  out.Memos.clear();
  out.Record.Time = time;
  std::string_view first;
  DateField(line, first);
  if (first.size() == line.size()) return;
  size_t pos = first.size() + 1;
  for (int f = 0; f < 3 * kItemCount; ++f) {
    double value = 0;
    if (ParseDecimalField(line, pos, value)) {
      TItemStat& cell = out.Record.Item[f / 3];
      cell.Valid = 1;
      SetPart(cell, f % 3, static_cast<float>(value));
    }
    if (pos >= line.size()) return;  // the line ended inside the values
    ++pos;
  }
  // Memos: only the last kEventCount of a line can stay in an event list, so a line of endless
  // fields does not flood the events and the monthly file; only those are converted.
  std::vector<std::string_view> kept;
  ForEachField(line.substr(pos), [&](std::string_view raw) {
    if (raw.find_first_not_of('"') == std::string_view::npos) return true;
    if (kept.size() == 2 * static_cast<size_t>(kEventCount)) {
      kept.erase(kept.begin(), kept.begin() + kEventCount);
    }
    kept.push_back(raw);
    return true;
  });
  if (kept.size() > static_cast<size_t>(kEventCount)) {
    kept.erase(kept.begin(), kept.end() - kEventCount);
  }
  std::string decoded;
  for (std::string_view raw : kept) {
    if (raw.size() > kMaxMemoBytes) {
      raw = raw.substr(0, kMaxMemoBytes);
      // Text already in UTF-8 is cut at a character boundary.
      if (!decode) {
        while (!raw.empty() && (static_cast<unsigned char>(raw.back()) & 0xC0) == 0x80) {
          raw.remove_suffix(1);
        }
        if (!raw.empty() && static_cast<unsigned char>(raw.back()) >= 0xC0) raw.remove_suffix(1);
      }
    }
    std::string memo = StripQuotes(raw);
    if (decode && !IsAscii(memo)) {
      decode(memo, decoded);
      memo.swap(decoded);
    }
    if (!memo.empty()) out.Memos.push_back(std::move(memo));
  }
}

}  // namespace

bool ParseRecordLine(std::string_view line, TParsedRecordLine& out, TMemoDecoder decode) {
  TDateTime time = 0;
  if (!RecordLineTime(line, time)) {
    out.Record = TRecDat{};
    out.Memos.clear();
    return false;
  }
  ParseRecordFields(line, time, out, decode);
  return true;
}

TFileRecordBuffer::TFileRecordBuffer(int capacity) : capacity_(capacity) {}

void TFileRecordBuffer::Reserve(size_t records) {
  const size_t n = std::min(records, static_cast<size_t>(capacity_));
  heap_.reserve(n);
  pool_.reserve(n + 1);
}

bool TFileRecordBuffer::Keeps(TDateTime time) const {
  // Full: the far-end scan finds a later record only when the newest kept one is later.
  return time != 0 && (Size() < capacity_ || (capacity_ > 0 && time < heap_.front().Time));
}

bool TFileRecordBuffer::InsertFileRecord(const TRecDat& record) {
  if (!Keeps(record.Time)) return false;
  sorted_ = false;
  const TKey key{record.Time, seq_++, 0};
  const auto newer = [](const TKey& a, const TKey& b) { return Older(a, b); };
  if (Size() < capacity_) {
    TKey k = key;
    k.Slot = static_cast<int32_t>(pool_.size());
    pool_.push_back(record);
    heap_.push_back(k);
    std::push_heap(heap_.begin(), heap_.end(), newer);
    return true;
  }
  // Full: position 1 (the newest) moves out to position 0 and the record takes its place in the
  // run.
  std::pop_heap(heap_.begin(), heap_.end(), newer);
  TKey k = key;
  k.Slot = heap_.back().Slot;
  if (!displaced_) {
    pool_.push_back(TRecDat{});
    displaced_ = true;
  }
  TRecDat& slot = pool_[static_cast<size_t>(k.Slot)];
  std::swap(pool_.back(), slot);
  slot = record;
  heap_.back() = k;
  std::push_heap(heap_.begin(), heap_.end(), newer);
  return true;
}

bool TFileRecordBuffer::AnyValidKept(int size) {
  if (size < 2) return false;
  const auto valid = [](const TRecDat& r) {
    return std::any_of(std::begin(r.Item), std::end(r.Item),
                       [](const TItemStat& cell) { return cell.Valid != 0; });
  };
  SortNewestFirst();
  std::vector<TRingMark> marks(static_cast<size_t>(size));
  size_t pos = 0;
  if (displaced_) {
    marks[pos++] = {pool_.back().Time, valid(pool_.back())};
  }
  for (const TKey& k : heap_) {
    if (pos >= marks.size()) break;
    const TRecDat& r = pool_[static_cast<size_t>(k.Slot)];
    marks[pos++] = {r.Time, valid(r)};
  }
  FillRingGaps(std::span<TRingMark>(marks));
  return std::any_of(marks.begin(), marks.end() - 1, [](const TRingMark& m) { return m.Valid; });
}

void TFileRecordBuffer::SortNewestFirst() {
  if (sorted_) return;
  std::sort(heap_.begin(), heap_.end(), [](const TKey& a, const TKey& b) { return Older(b, a); });
  sorted_ = true;
}

void TFileRecordBuffer::CompactFileRecords(std::span<TRecDat> ring) {
  SortNewestFirst();
  size_t pos = 0;
  if (displaced_ && pos < ring.size()) ring[pos++] = pool_.back();
  for (const TKey& k : heap_) {
    if (pos >= ring.size()) break;
    ring[pos++] = pool_[static_cast<size_t>(k.Slot)];
  }
  for (; pos < ring.size(); ++pos) ClearRecord(ring[pos]);
  heap_.clear();
  std::vector<TRecDat>().swap(pool_);
  displaced_ = false;
  sorted_ = false;
}

bool SummarizeFileRecords(TRoomDat& store, TRoomInfo& info) {
  int32_t count = 0;
  bool any = false;
  double earliest = 0;
  double latest = 0;
  for (int p = 0; p < kRingLast; ++p) {
    TRecDat& rec = store.Rec[p];
    if (rec.Time == 0) {
      for (TItemStat& cell : rec.Item) cell.Valid = 0;
      continue;
    }
    if (!any || rec.Time < earliest) earliest = rec.Time;
    if (!any || rec.Time > latest) latest = rec.Time;
    any = true;
    for (const TItemStat& cell : rec.Item) {
      if (cell.Valid) {
        ++count;
        break;
      }
    }
  }
  return SetDataPeriod(store, info, count, earliest, latest);
}

namespace {

void DecodeCp932(std::string_view bytes, std::string& out) {
  Cp932ToUtf8(bytes, out);
}
void DecodeUtf8(std::string_view bytes, std::string& out) {
  out = DecodeUtf8Lossy(bytes);
}

// The progress gauge moves after every line of a short file, otherwise every tenth line but at
// most a thousand times a file, so that a file of millions of short lines is not slowed down by
// the window's event processing.
size_t GaugeStep(size_t lineCount) {
  return std::max<size_t>(10, lineCount / 1000);
}

}  // namespace

TImportResult ImportRecordCsv(TStores& stores, const TAppEnv& env, const std::string& path,
                              const TImportProgress& progress) {
  TImportResult result;
  // Nothing of slot 0 changes until the whole file has been read and found to hold data.
  const auto fail = [&](std::string_view reason) {
    WriteSystemLog(env, "Main: CSVファイル読込異常: " + path + " (" + std::string(reason) + ")");
    result.Message = "読込に失敗しました\n" + std::string(reason);
    return result;
  };

  std::string bytes;
  if (const std::string_view reason = ReadImportFile(path, bytes); !reason.empty()) {
    return fail(reason);
  }
  TTextEncoding encoding = DetectTextEncoding(bytes);
  std::string decoded;
  std::string_view text = bytes;
  TMemoDecoder decode = nullptr;
  if (encoding == TTextEncoding::Utf16LeBom || encoding == TTextEncoding::Utf16BeBom) {
    // Converted whole: half the cap keeps the bytes and their UTF-8 text within bounds.
    if (bytes.size() > kMaxImportFileBytes / 2) return fail(kReasonTooLarge);
    decoded = DecodeText(bytes, encoding);
    std::string().swap(bytes);
    text = decoded;
  } else {
    text.remove_prefix(ByteOrderMark(encoding).size());
    // Without a mark, text that is valid UTF-8 throughout and has other than ASCII is UTF-8
    // (a spreadsheet's UTF-8 export); anything else is code page 932.
    if (encoding == TTextEncoding::Cp932 && IsMultibyteUtf8(text)) {
      encoding = TTextEncoding::Utf8Bom;
    }
    decode = encoding == TTextEncoding::Cp932 ? &DecodeCp932 : &DecodeUtf8;
  }

  // First pass: the lines, the name line, the newest record that is not a stray date, and which
  // lines the second pass must read again (one bit a line: lines that are no record cost it
  // nothing more).
  const TDateTime latestAllowed = env.Now() + kFutureMarginDays;
  size_t lineCount = 0;
  bool anyRecord = false;
  TDateTime newest = 0;
  std::vector<bool> recordLines;
  TLineTimeReader readTime;
  TRoomEst room;
  SetDefaultRoomEst(kFileSlot, room);
  for (size_t start = 0, end; start < text.size(); start = NextLineStart(text, end), ++lineCount) {
    if (lineCount >= 5 && (start = SkipEmptyLines(text, start, lineCount)) >= text.size()) break;
    end = LineEnd(text, start);
    const std::string_view line = text.substr(start, end - start);
    const bool record = lineCount >= 5 || IsRecordLine(line);
    TDateTime time = 0;
    if (record && readTime.Read(line, time)) {
      if (time > latestAllowed) {
        ++result.OutOfRange;
        continue;
      }
      if (!anyRecord || time > newest) newest = time;
      anyRecord = true;
      if (recordLines.size() <= lineCount) recordLines.resize(lineCount + 1 + lineCount / 2);
      recordLines[lineCount] = true;
    } else if (!record && lineCount == 0 && !ParseNameLine(line, room)) {
      return fail(kReasonWrongFormat);
    }
  }
  recordLines.resize(lineCount);
  const TDateTime earliestAllowed = newest - kMaxSpanDays;

  // Second pass: header lines to the items, record lines to the buffer, memos to the events.
  TFileRecordBuffer buffer;
  buffer.Reserve(lineCount);
  std::deque<TEventBase> events;  // the newest kEventCount, as the event list would keep them
  TParsedRecordLine parsed;
  std::string scratch;
  const size_t step = GaugeStep(lineCount);
  size_t nextGauge = 0;
  size_t k = 0;
  for (size_t start = 0, end; start < text.size(); start = NextLineStart(text, end), ++k) {
    // Empty lines hold nothing (the header lines come first).
    if (k >= 5 && (start = SkipEmptyLines(text, start, k)) >= text.size()) break;
    end = LineEnd(text, start);
    const std::string_view line = text.substr(start, end - start);
    if (k >= 5 || IsRecordLine(line)) {
      TDateTime time = 0;
      if (!recordLines[k] || !readTime.Read(line, time)) {
        // Not a date and time, or after now (counted already): the line is skipped.
      } else if (time < earliestAllowed) {
        ++result.OutOfRange;
      } else if (!buffer.Keeps(time) && !HasMemoFields(line)) {
        // A record the buffer would drop, without a memo: nothing of it is kept.
      } else {
        ParseRecordFields(line, time, parsed, decode);
        for (std::string& memo : parsed.Memos) {
          if (events.size() == static_cast<size_t>(kEventCount)) events.pop_front();
          TEventBase& event = events.emplace_back();
          event.Date = parsed.Record.Time;
          event.Text = std::move(memo);
        }
        buffer.InsertFileRecord(parsed.Record);
      }
    } else if (k == 1 || k == 2) {
      std::string_view header = line;
      if (decode && !IsAscii(header)) {
        decode(header.substr(0, kMaxHeaderLineBytes), scratch);
        header = scratch;
      }
      if (k == 1) {
        ParseItemLine(header, room);
      } else {
        ParseUnitLine(header, room);
      }
    }
    if (progress && (lineCount < 300 || k >= nextGauge)) {
      progress(static_cast<float>(static_cast<double>(k) / static_cast<double>(lineCount)));
      nextGauge = (k / step + 1) * step;
    }
  }
  if (!buffer.AnyValidKept(kRingSize)) return fail(kReasonWrongFormat);

  // The file holds data: slot 0 takes it.
  TRoomDat& store = stores.Dat(kFileSlot);
  stores.RoomEst[kFileSlot] = std::move(room);
  ClearRoomRecords(store);
  ClearRoomEvents(stores.RoomEvent[kFileSlot]);
  for (const TEventBase& event : events) AddEvent(stores, env, kFileSlot, event);
  buffer.CompactFileRecords(store.Rec);
  FillRingGaps(store);
  TRoomInfo& info = stores.RoomInfo[kFileSlot];
  result.Summarized = SummarizeFileRecords(store, info);
  BuildDailyRecords(store);
  if (!result.Summarized) return fail(kReasonWrongFormat);
  result.Read = true;
  result.Message = "ファイルからデータを読み込みました。\n開始日時：" +
                   FormatStandardDateTime(info.StartDate) + "\n終了日時：" +
                   FormatStandardDateTime(info.LastDate) + "\n読込データ数：" +
                   std::to_string(info.RecCount);
  if (result.OutOfRange > 0) {
    result.Message +=
        "\n範囲外の日時: " + std::to_string(result.OutOfRange) + " 行を読み飛ばしました";
  }
  return result;
}

}  // namespace velk
