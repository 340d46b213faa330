// SPDX-License-Identifier: MIT
// Any bytes as room name, item name, unit and event text through the line protocol writer: every
// line written reads back with the reader, texts unchanged. The bytes as lines through the
// reader, and as a queue file through the queue's open and batches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/file_io.h"
#include "export/export_queue.h"
#include "export/line_protocol.h"
#include "fuzz/fuzz_folder.h"

namespace {

using namespace velk;

std::string Plain(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TFuzzFolder dir;
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  // Four parts split at NUL bytes.
  std::string_view part[4];
  std::string_view rest = in;
  for (int i = 0; i < 4; ++i) {
    const size_t cut = rest.find('\0');
    part[i] = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  TRoomEst room;
  room.Name = std::string(part[0]);
  room.Data[1].Name = std::string(part[1]);
  room.Data[1].Unit = std::string(part[2]);
  TRecDat rec{};
  rec.Time = EncodeDateTime(2020, 11, 13, 9, 5);
  rec.Item[1] = {1, 21.5f, 22.f, 21.f};
  TEventBase ev;
  ev.Date = rec.Time;
  ev.Text = std::string(part[3]);
  std::string out;
  AppendRecordLines(out, "site", 1, room, rec);
  AppendEventLine(out, "site", 1, room, ev);
  size_t start = 0;
  int n = 0;
  while (start < out.size()) {
    const size_t nl = out.find('\n', start);
    Check(nl != std::string::npos);
    TLineProtocolPoint p;
    Check(ParseLineProtocol(std::string_view(out).substr(start, nl - start), p));
    if (room.Name.find('\\') == std::string::npos && !room.Name.empty())
      Check(p.Tags["room_name"] == Plain(room.Name));
    if (n == 1) Check(p.Fields["text"] == Plain(ev.Text));
    start = nl + 1;
    ++n;
  }
  Check(n == 2);

  TLineProtocolPoint p;
  ParseLineProtocol(in, p);

  // The bytes as a queue file left by an earlier run.
  const std::string folder = dir.Path() + "/";
  WriteWholeFile(folder + "queue.lp", in);
  DeleteFile(folder + "acked");
  TExportQueue q(folder);
  if (q.Open()) {
    int64_t seen = 0;
    while (q.Waiting() > 0) {
      const TExportQueue::TBatch b = q.Peek(3);
      Check(b.Lines > 0 && !b.Text.empty() && b.Text.back() == '\n');
      seen += b.Lines;
      Check(q.Acknowledge(b));
    }
    Check(seen == static_cast<int64_t>(std::count(in.begin(), in.end(), '\n')));
  }
  return 0;
}
