// SPDX-License-Identifier: MIT
#include "store/pending_spill.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "base/file_io.h"
#include "base/runtime_file.h"
#include "store/month_files.h"
#include "store/record_csv.h"
#include "store/system_log.h"

namespace velk {
namespace {

constexpr std::string_view kHeader = "UECS-VELK pending 1\n";

// The path below the application folder; empty when it is not below it.
std::string_view Relative(const TAppEnv& env, std::string_view path) {
  if (!path.starts_with(env.AppFolder) || path.size() == env.AppFolder.size()) return {};
  return path.substr(env.AppFolder.size());
}

// A relative path that stays below the application folder.
bool SafeRelative(std::string_view rel) {
  if (rel.empty() || rel.front() == kPathSep || rel.find('\0') != std::string_view::npos ||
      rel.find('\n') != std::string_view::npos || rel.find('\r') != std::string_view::npos) {
    return false;
  }
  size_t start = 0;
  while (start <= rel.size()) {
    const size_t end = std::min(rel.find(kPathSep, start), rel.size());
    if (rel.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Reads the space-separated numbers of a header line up to its LF.
template <size_t N>
bool ReadNumbers(std::string_view& text, uint64_t (&out)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, out[i]);
    if (ec != std::errc() || ptr == last) return false;
    const char sep = *ptr;
    if (sep != (i + 1 == N ? '\n' : ' ')) return false;
    text.remove_prefix(static_cast<size_t>(ptr - first) + 1);
  }
  return true;
}

// The next `size` bytes followed by an LF.
bool ReadBlock(std::string_view& text, uint64_t size, std::string_view& out) {
  if (size >= text.size() || text[size] != '\n') return false;
  out = text.substr(0, size);
  text.remove_prefix(size + 1);
  return true;
}

// A waiting line is one whole line of its file: its CR LF at the end and no other line end.
bool WholeLine(std::string_view line) {
  return line.size() >= 2 && line.ends_with("\r\n") &&
         line.find_first_of("\r\n") == line.size() - 2;
}

// The path is one a line of that kind and room is written to: the room's monthly files or its
// record CSV file.
bool FileOfKind(const TAppEnv& env, TPendingKind kind, int slot, const std::string& path) {
  if (kind == TPendingKind::RecordCsv) return path == GetRecordCsvPath(env, slot);
  const std::string month = GetMonthFilePath(env, slot, 0);  // ".../RoomN_189912.TDB"
  const std::string prefix = month.substr(0, month.size() - 10);
  const std::string_view rest = std::string_view(path).substr(std::min(path.size(), prefix.size()));
  return path.starts_with(prefix) && rest.size() == 10 && rest.ends_with(".TDB") &&
         rest.find_first_not_of("0123456789") == 6;
}

}  // namespace

std::string PendingSpillPath(const std::string& runtimeFolder, const std::string& appFolder) {
  return RuntimeFilePath(runtimeFolder, "uecs-velk-pending-", appFolder, ".txt");
}

std::string FormatPendingSpill(const TAppEnv& env, const TPendingWrites& pending) {
  std::string out(kHeader);
  for (const TPendingLine& l : pending.Lines) {
    const std::string_view rel = Relative(env, l.Path);
    if (rel.empty()) continue;
    out += "W " + std::to_string(static_cast<int>(l.Kind)) + ' ' + std::to_string(l.Slot) + ' ' +
           std::to_string(rel.size()) + ' ' + std::to_string(l.Line.size()) + '\n';
    out.append(rel);
    out += l.Line;
    out += '\n';
  }
  for (const auto& [path, size] : pending.CutTo) {
    const std::string_view rel = Relative(env, path);
    if (rel.empty()) continue;
    out += "C " + std::to_string(size) + ' ' + std::to_string(rel.size()) + '\n';
    out.append(rel);
    out += '\n';
  }
  return out;
}

bool ParsePendingSpill(const TAppEnv& env, std::string_view text, TPendingWrites& pending) {
  if (!text.starts_with(kHeader)) return false;
  text.remove_prefix(kHeader.size());
  while (!text.empty()) {
    const char tag = text[0];
    if (text.size() < 2 || text[1] != ' ') return false;
    text.remove_prefix(2);
    std::string_view rel;
    if (tag == 'W') {
      uint64_t n[4];
      std::string_view line;
      if (!ReadNumbers(text, n) || n[0] > 2 || n[1] < 1 || n[1] >= kRoomSlots ||
          n[2] > text.size() || n[3] > text.size() || !ReadBlock(text, n[2] + n[3], rel)) {
        return false;
      }
      line = rel.substr(n[2]);
      rel = rel.substr(0, n[2]);
      const auto kind = static_cast<TPendingKind>(n[0]);
      const int slot = static_cast<int>(n[1]);
      const std::string path = env.AppFolder + std::string(rel);
      if (!SafeRelative(rel) || !WholeLine(line) || !FileOfKind(env, kind, slot, path)) continue;
      pending.Lines.push_back({kind, slot, path, std::string(line)});
    } else if (tag == 'C') {
      uint64_t n[2];
      if (!ReadNumbers(text, n) || !ReadBlock(text, n[1], rel)) return false;
      if (SafeRelative(rel)) pending.CutTo[env.AppFolder + std::string(rel)] = n[0];
    } else {
      return false;
    }
  }
  return true;
}

// Takes over what the spill file holds from the last run, once per run, before the first rewrite
// of the file could drop it: its lines are older than any made in this run and go first.
void TakeOverSpill(const TAppEnv& env, TPendingWrites& pending) {
  if (pending.SpillTaken || pending.SpillPath.empty()) return;
  pending.SpillTaken = true;
  if (!FileExists(pending.SpillPath)) return;
  std::string text;
  TPendingWrites last;
  if (!ReadWholeFile(pending.SpillPath, text) || !ParsePendingSpill(env, text, last)) {
    WriteSystemLog(env, "DataAccess: 退避した書込待ちの記録が壊れています: " + pending.SpillPath);
  }
  if (last.Lines.empty()) return;
  WriteSystemLog(env, "DataAccess: 前回書き込めなかった記録を引き継ぎました: " +
                          std::to_string(last.Lines.size()) + "行");
  pending.Waited += last.Lines.size();
  pending.Lines.insert(pending.Lines.begin(), std::make_move_iterator(last.Lines.begin()),
                       std::make_move_iterator(last.Lines.end()));
  pending.CutTo.merge(last.CutTo);
  if (pending.Folder.empty()) {
    const std::string& path = pending.Lines.front().Path;
    pending.Folder = path.substr(0, path.rfind(kPathSep) + 1);
  }
}

void SavePendingSpill(const TAppEnv& env, TPendingWrites& pending) {
  if (pending.SpillPath.empty()) return;
  TakeOverSpill(env, pending);
  bool ok;
  if (pending.Lines.empty()) {
    ok = !FileExists(pending.SpillPath) || DeleteFile(pending.SpillPath);
  } else {
    ok = WriteWholeFile(pending.SpillPath, FormatPendingSpill(env, pending));
  }
  if (!ok && !pending.SpillFailing) {
    WriteSystemLog(env, "DataAccess: 書込待ちの記録を退避できません: " + pending.SpillPath);
  }
  pending.SpillFailing = !ok;
}

void ResumePendingWrites(const TAppEnv& env, TPendingWrites& pending) {
  if (pending.SpillTaken || pending.SpillPath.empty()) return;
  TakeOverSpill(env, pending);
  pending.LastTry = env.Now();
  FlushPendingWrites(env, pending);
  SavePendingSpill(env, pending);
}

}  // namespace velk
