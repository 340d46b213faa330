// SPDX-License-Identifier: MIT
#include "export/export_queue.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "base/file_io.h"
#include "export/held_spill.h"

namespace velk {
namespace {

// Closes a descriptor at the end of a scope.
struct TFd {
  // -1 means no descriptor, so the destructor closes nothing.
  int Fd = -1;
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

// Loops because write may take fewer bytes than asked. Any negative return fails the whole call,
// leaving part of the data written.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The key of one line (without its "\n"): the series before the "key" or "item" tag, and the
// timestamp.
void RecordKey(std::string_view line, std::string& key) {
  // The series ends at the first space that is not escaped; a backslash skips the character after
  // it.
  size_t head = 0;
  while (head < line.size() && line[head] != ' ') head += line[head] == '\\' ? 2 : 1;
  // A backslash as the last character steps past the end, so head is clamped.
  head = std::min(head, line.size());
  // Each tag can only move head earlier. Example: "m,site=a,key=k1 v=1 100" has head before
  // ",key=", so its key is "m,site=a 100".
  for (const std::string_view tag : {std::string_view(",key="), std::string_view(",item=")}) {
    for (size_t at = line.find(tag); at != std::string_view::npos && at < head;
         at = line.find(tag, at + 1)) {
      // ",key=" after a backslash is text inside a tag value, not a tag.
      if (at > 0 && line[at - 1] == '\\') continue;
      head = at;
      break;
    }
  }
  const size_t space = line.rfind(' ');
  key.assign(line.substr(0, head));
  key += ' ';
  // The timestamp is the text after the last space. When that space lies inside the series, the
  // key is the series and a space alone.
  if (space != std::string_view::npos && space >= head) key += line.substr(space + 1);
}

// Counts the records of complete lines; `last` is the key of the line before them ("" for none)
// and becomes the key of their last line.
int64_t CountRecords(std::string_view lines, std::string& last) {
  // Example: keys A, A, B, A give 3 records, since A counts again after B. With `last` "A" on
  // entry, they give 2. Callers pass text without its final "\n" so no empty line is counted.
  int64_t records = 0;
  std::string key;
  while (!lines.empty()) {
    const size_t nl = lines.find('\n');
    const std::string_view line = lines.substr(0, nl);
    RecordKey(line, key);
    if (last.empty() || key != last) {
      ++records;
      last.swap(key);
    }
    if (nl == std::string_view::npos) break;
    lines.remove_prefix(nl + 1);
  }
  return records;
}

}  // namespace

// Kept stays true only if every non-null queue keeps its held lines in its spill file; a queue
// holding nothing counts as kept.
THeldCount CountHeld(std::initializer_list<const TExportQueue*> queues) {
  THeldCount count;
  for (const TExportQueue* q : queues) {
    if (q == nullptr) continue;
    count.Records += q->HeldRecords();
    count.Kept = count.Kept && q->HeldKept();
  }
  return count;
}

// The paths are built by plain concatenation, which is why `folder` must end with the separator.
TExportQueue::TExportQueue(std::string folder, uint64_t compactBytes, uint64_t compactRestBytes)
    : folder_(std::move(folder)),
      queuePath_(folder_ + "queue.lp"),
      ackedPath_(folder_ + "acked"),
      rejectedPath_(folder_ + "rejected.lp"),
      compactBytes_(compactBytes),
      compactRestBytes_(compactRestBytes) {}

TExportQueue::~TExportQueue() {
  // Only lines still held at destruction are reported; whether the spill file has them decides the
  // message.
  if (heldLines_ == 0 || !Log) return;
  Log(heldKept_ ? "送信キューに書き込めなかった " + std::to_string(heldRecords_) +
                      " 件を次の起動に引き継ぎます: " + spillPath_
                : "送信キューに書き込めなかった " + std::to_string(heldRecords_) +
                      " 件は保存できず失われました: " + queuePath_);
}

void TExportQueue::KeepHeldIn(std::string spillPath) {
  spillPath_ = std::move(spillPath);
  // With no spill path or no spill file, there is nothing to take over; SaveHeld only records
  // whether the held lines are kept.
  if (spillPath_.empty() || !FileExists(spillPath_)) {
    SaveHeld();
    return;
  }
  std::string text;
  std::string lines;
  int64_t count = 0;
  // An unreadable or malformed spill is logged and its lines are not taken. The SaveHeld below
  // then makes the file match what is held in memory.
  if (!ReadWholeFile(spillPath_, text) || !ParseHeldSpill(text, lines, count)) {
    if (Log) Log("退避した送信待ちが読めません: " + spillPath_);
  } else if (count > 0) {
    std::string key;
    // Counted from an empty key, so the spill's first line always starts a record. `key` ends as
    // the key of the spill's last line.
    const int64_t records = CountRecords(std::string_view(lines).substr(0, lines.size() - 1), key);
    if (Log)
      Log("前回送信キューに書き込めなかった " + std::to_string(records) + " 件を引き継ぎました");
    // Lines already held stay last, so their key stays `heldKey_`. Only with nothing held does the
    // spill's last key become it.
    if (held_.empty()) heldKey_ = key;
    // The earlier run's lines are older, so they go ahead of anything held since.
    held_.insert(0, lines);
    heldLines_ += count;
    heldRecords_ += records;
  }
  SaveHeld();
}

void TExportQueue::SaveHeld() {
  if (spillPath_.empty()) {
    heldKept_ = false;
    return;
  }
  // Kept means the file matches memory: absent or deleted when nothing is held, rewritten whole
  // otherwise.
  heldKept_ = held_.empty() ? !FileExists(spillPath_) || DeleteFile(spillPath_)
                            : WriteWholeFile(spillPath_, FormatHeldSpill(held_));
  if (heldKept_) {
    spillFailLogged_ = false;
  } else if (!spillFailLogged_) {
    spillFailLogged_ = true;
    if (Log) Log("送信待ちを退避できません: " + spillPath_);
  }
}

bool TExportQueue::Open() {
  open_ = false;
  if (!CreateFolders(folder_)) return false;
  // Created owner-only if missing; read and write, since Open both reads it and cuts a torn tail.
  TFd fd(::open(queuePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.Fd < 0) return false;
  struct stat st {};
  if (::fstat(fd.Fd, &st) != 0) return false;
  size_ = static_cast<uint64_t>(st.st_size);
  // The last complete line ends with the last "\n": what follows it is torn.
  uint64_t complete = size_;
  {
    char buf[4096];
    // Scans back 4096 bytes at a time for the last "\n". Example: a 10000-byte file whose only
    // newline in its last 8192 bytes is at 5000 ends up 5001 bytes long. A file with no "\n" at
    // all becomes empty.
    while (complete > 0) {
      const uint64_t from = complete >= sizeof buf ? complete - sizeof buf : 0;
      const auto len = static_cast<size_t>(complete - from);
      if (::pread(fd.Fd, buf, len, static_cast<off_t>(from)) != static_cast<ssize_t>(len))
        return false;
      const auto* nl = static_cast<const char*>(::memrchr(buf, '\n', len));
      if (nl != nullptr) {
        complete = from + static_cast<uint64_t>(nl - buf) + 1;
        break;
      }
      complete = from;
    }
  }
  if (complete != size_) {
    if (::ftruncate(fd.Fd, static_cast<off_t>(complete)) != 0) return false;
    size_ = complete;
  }
  acked_ = 0;
  std::string text;
  if (ReadWholeFile(ackedPath_, text)) {
    uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // An unreadable offset, or one that is no line start, resends from the start: harmless.
    if (r.ec == std::errc{} && v <= size_) acked_ = v;
    if (acked_ > 0) {
      char prev = 0;
      // An offset is kept only if the byte before it is a "\n", so it falls on a line start.
      if (::pread(fd.Fd, &prev, 1, static_cast<off_t>(acked_ - 1)) != 1 || prev != '\n') acked_ = 0;
    }
  }
  // Queue offsets restart equal to file offsets after each open.
  base_ = 0;
  waiting_ = 0;
  records_ = 0;
  lastKey_.clear();
  std::vector<char> buf(1 << 20);
  for (uint64_t at = acked_; at < size_;) {
    const auto len = static_cast<size_t>(std::min<uint64_t>(buf.size(), size_ - at));
    const ssize_t n = ::pread(fd.Fd, buf.data(), len, static_cast<off_t>(at));
    if (n <= 0) return false;
    // Whole lines only; a line cut by the buffer is read again with the next one.
    const auto* nl = static_cast<const char*>(::memrchr(buf.data(), '\n', static_cast<size_t>(n)));
    // No newline in the whole buffer means one line is longer than it: the buffer doubles and the
    // same offset is read again.
    if (nl == nullptr) {
      buf.resize(buf.size() * 2);
      continue;
    }
    const auto taken = static_cast<size_t>(nl - buf.data()) + 1;
    const std::string_view lines(buf.data(), taken - 1);
    // `lines` lacks the chunk's last "\n", hence the +1. Example: "a\nb\n" gives "a\nb", one "\n"
    // plus one, so 2 lines.
    waiting_ += std::count(lines.begin(), lines.end(), '\n') + 1;
    // `lastKey_` carries across chunks, so a record cut by the buffer counts once.
    records_ += CountRecords(lines, lastKey_);
    at += taken;
  }
  open_ = true;
  // Held lines go into the file now, ahead of anything appended after opening.
  WriteHeld();
  return true;
}

bool TExportQueue::Append(std::string_view lines, int64_t lineCount) {
  // Refused while lines are held, so nothing overtakes them. The caller keeps its lines; they are
  // not held.
  return held_.empty() && Write(lines, lineCount);
}

bool TExportQueue::Add(std::string_view lines, int64_t lineCount) {
  // Held lines first, then the new ones. On any failure the new lines are held after the older
  // held ones.
  if (WriteHeld() && Write(lines, lineCount)) return true;
  // Empty input holds nothing and reports only whether older lines are still held.
  if (lines.empty()) return held_.empty();
  held_.append(lines);
  heldLines_ += lineCount;
  heldRecords_ += CountRecords(lines.substr(0, lines.size() - 1), heldKey_);
  SaveHeld();
  return false;
}

bool TExportQueue::WriteHeld() {
  if (held_.empty()) return true;
  // Opening writes them.
  if (!open_) return Open() && held_.empty();
  // All held lines go in one write; on failure they all stay held.
  if (!Write(held_, heldLines_)) return false;
  held_.clear();
  heldKey_.clear();
  heldLines_ = heldRecords_ = 0;
  SaveHeld();
  return true;
}

bool TExportQueue::Write(std::string_view lines, int64_t lineCount) {
  if (!open_) return false;
  if (lines.empty()) return true;
  // Opened per write with O_APPEND, so each write lands at the file's end.
  TFd fd(::open(queuePath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd.Fd < 0) return false;
  if (!WriteAll(fd.Fd, lines)) {
    // Cut back what was half written, so the file ends with a whole line again.
    if (::ftruncate(fd.Fd, static_cast<off_t>(size_)) != 0) open_ = false;
    return false;
  }
  size_ += lines.size();
  // With nothing waiting, the previous record has left the count, so a line with the same key
  // starts a new record.
  if (waiting_ == 0) lastKey_.clear();
  waiting_ += lineCount;
  // A first line continuing the last queued record adds no record.
  records_ += CountRecords(lines.substr(0, lines.size() - 1), lastKey_);
  return true;
}

TExportQueue::TBatch TExportQueue::Peek(int64_t maxLines) const {
  // Starts at the first unacknowledged byte, in queue offsets.
  return PeekFrom(base_ + acked_, maxLines);
}

TExportQueue::TBatch TExportQueue::PeekFrom(uint64_t offset, int64_t maxLines) const {
  TBatch batch;
  batch.Begin = batch.End = offset;
  // An offset outside the waiting part gives an empty batch with Begin and End both at `offset`.
  if (!open_ || waiting_ == 0 || maxLines <= 0 || offset < base_ + acked_ ||
      offset >= base_ + size_)
    return batch;
  TFd fd(::open(queuePath_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Fd < 0) return batch;
  uint64_t at = offset - base_;
  std::string& text = batch.Text;
  std::vector<char> buf(256 * 1024);
  while (at < size_ && batch.Lines < maxLines) {
    const auto len = static_cast<size_t>(std::min<uint64_t>(buf.size(), size_ - at));
    const ssize_t n = ::pread(fd.Fd, buf.data(), len, static_cast<off_t>(at));
    if (n <= 0) break;
    const char* p = buf.data();
    const char* end = p + n;
    const char* taken = p;
    // Only whole lines are taken; a line cut by the buffer's end is read again from its start next
    // time.
    while (p < end && batch.Lines < maxLines) {
      const auto* nl = static_cast<const char*>(::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (nl == nullptr) break;
      p = nl + 1;
      taken = p;
      ++batch.Lines;
    }
    text.append(buf.data(), static_cast<size_t>(taken - buf.data()));
    at += static_cast<uint64_t>(taken - buf.data());
    // A line longer than the buffer: read it whole.
    if (taken == buf.data()) buf.resize(buf.size() * 2);
  }
  // End is the queue offset just past the last whole line taken.
  batch.End = base_ + at;
  return batch;
}

std::string TExportQueue::KeyAt(uint64_t at) const {
  std::string key;
  if (at >= size_) return key;
  TFd fd(::open(queuePath_.c_str(), O_RDONLY | O_CLOEXEC));
  std::string line;
  char buf[4096];
  // The line is collected in 4 KiB pieces until its newline or the file's end.
  while (fd.Fd >= 0 && at < size_) {
    const ssize_t n = ::pread(fd.Fd, buf, sizeof buf, static_cast<off_t>(at));
    if (n <= 0) break;
    const auto* nl = static_cast<const char*>(::memchr(buf, '\n', static_cast<size_t>(n)));
    line.append(buf, nl != nullptr ? static_cast<size_t>(nl - buf) : static_cast<size_t>(n));
    if (nl != nullptr) break;
    at += static_cast<uint64_t>(n);
  }
  RecordKey(line, key);
  return key;
}

bool TExportQueue::WriteAcked(uint64_t offset) {
  return WriteWholeFile(ackedPath_, std::to_string(offset));
}

bool TExportQueue::Acknowledge(const TBatch& batch) {
  // Only the batch starting at the first waiting byte is taken, so a repeated or out-of-order
  // batch returns false and changes nothing.
  if (!open_ || batch.Begin != base_ + acked_ || batch.End > base_ + size_ || batch.Lines <= 0)
    return false;
  acked_ = batch.End - base_;
  waiting_ -= batch.Lines;
  {
    // The records the batch holds; one that goes on after it still waits.
    std::string last;
    const std::string_view text(batch.Text);
    records_ -= CountRecords(text.substr(0, text.size() - 1), last);
    // Example: a batch holding lines of records A, A, B counts 2. If the next waiting line is also
    // B, that record still waits and is added back, so `records_` drops by 1.
    if (acked_ < size_ && KeyAt(acked_) == last) ++records_;
  }
  if (acked_ == size_) {
    // All sent: the offset goes back to 0 first, then the file is emptied.
    records_ = 0;
    if (!WriteAcked(0)) return false;
    if (::truncate(queuePath_.c_str(), 0) != 0) {
      // The lines stay and are sent again after the next start.
      return false;
    }
    // `base_` moves on by the file's size, so queue offsets keep growing and batches still on
    // their way keep valid offsets.
    base_ += size_;
    acked_ = size_ = 0;
    waiting_ = 0;
    return true;
  }
  // Example with the defaults: 70 MiB acknowledged with 5 MiB still waiting is copied away. With
  // 10 MiB still waiting, only the offset is written.
  if (acked_ >= compactBytes_ && size_ - acked_ <= compactRestBytes_) {
    // Rewrite the waiting part into a new file; offset 0 is written before the swap.
    const std::string temp = queuePath_ + ".tmp";
    {
      TFd in(::open(queuePath_.c_str(), O_RDONLY | O_CLOEXEC));
      TFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      // Any failure before the rename keeps the old file and only records the offset, as without
      // compaction.
      if (in.Fd < 0 || out.Fd < 0) return WriteAcked(acked_);
      std::vector<char> buf(1 << 20);
      for (uint64_t at = acked_; at < size_;) {
        const auto len = static_cast<size_t>(std::min<uint64_t>(buf.size(), size_ - at));
        const ssize_t n = ::pread(in.Fd, buf.data(), len, static_cast<off_t>(at));
        if (n <= 0 || !WriteAll(out.Fd, std::string_view(buf.data(), static_cast<size_t>(n)))) {
          ::unlink(temp.c_str());
          return WriteAcked(acked_);
        }
        at += static_cast<uint64_t>(n);
      }
      // The copy must be on disk before the offset becomes 0 and the file is swapped.
      if (::fsync(out.Fd) != 0) {
        ::unlink(temp.c_str());
        return WriteAcked(acked_);
      }
    }
    if (!WriteAcked(0)) return false;
    if (::rename(temp.c_str(), queuePath_.c_str()) != 0) {
      ::unlink(temp.c_str());
      // The offset file already says 0, so the real offset is written back into it.
      return WriteAcked(acked_);
    }
    // The remaining bytes keep their queue offsets; only their place in the file changes.
    base_ += acked_;
    size_ -= acked_;
    acked_ = 0;
    return true;
  }
  return WriteAcked(acked_);
}

bool TExportQueue::Reject(const TBatch& batch) {
  if (!open_) return false;
  // If the append fails, the batch stays waiting and nothing leaves the queue.
  if (!AppendToFile(rejectedPath_, batch.Text)) return false;
  return Acknowledge(batch);
}

}  // namespace velk
