// SPDX-License-Identifier: MIT
// The queue of lines waiting for the database, in the folder Sys/Export/: queue.lp holds the
// lines in the order they were queued (append-only); acked holds the byte offset up to which the
// database has acknowledged them. A torn last line (a power cut during an append) is dropped
// when the queue is opened. Lines the database rejects go to rejected.lp.
//
// Order of writes: the offset is written (temporary file and rename) before queue.lp is emptied
// or rewritten, so a crash between the two resends acknowledged lines (which overwrite
// themselves in the database) and never skips one.
//
// The offsets of batches count from the first byte ever queued in this run, not from the start
// of the file: a batch still on its way stays valid when the acknowledged part is cut away.
//
// A record is the run of consecutive lines that share their series up to the "key" tag and their
// timestamp (the items of one closing); every other line is a record of its own.
//
// Lines the file cannot take (a full disk, a folder made unwritable) are held in memory, in
// order, ahead of later ones, and kept in a spill file in the runtime folder, so that neither an
// exit nor a restart loses them while the folder stays unwritable.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velk {

class TExportQueue {
 public:
  // `folder` ends with the path separator; it is created by Open.
  explicit TExportQueue(std::string folder, uint64_t compactBytes = kCompactBytes,
                        uint64_t compactRestBytes = kCompactRestBytes);
  // Logs what held lines are lost or left for the next start.
  ~TExportQueue();
  TExportQueue(const TExportQueue&) = delete;
  TExportQueue& operator=(const TExportQueue&) = delete;

  // Gets the lines about held lines for the log; the owner adds its module name.
  std::function<void(const std::string&)> Log;
  // Keeps held lines in `spillPath` (HeldSpillPath; empty: in memory only) and takes over what an
  // earlier run left there, ahead of anything held since. Call before Open, which writes them.
  void KeepHeldIn(std::string spillPath);

  // Creates the folder, reads the offset, drops a torn last line and counts the waiting lines.
  // False after a failure (the queue then stays closed and Append fails).
  bool Open();
  bool IsOpen() const { return open_; }

  // Appends complete lines (each ending with "\n"). False when the file could not be written or
  // held lines wait (they go first).
  bool Append(std::string_view lines, int64_t lineCount);
  // Appends complete lines after the held ones; what the file cannot take is held. False when
  // lines are held afterwards.
  bool Add(std::string_view lines, int64_t lineCount);
  // Writes the held lines to the file; true when none are held afterwards.
  bool WriteHeld();
  int64_t Held() const { return heldLines_; }
  int64_t HeldRecords() const { return heldRecords_; }
  // Every held line is in the spill file (true when none are held).
  bool HeldKept() const { return heldLines_ == 0 || heldKept_; }

  struct TBatch {
    std::string Text;  // complete lines, each ending with "\n"
    int64_t Lines = 0;
    uint64_t Begin = 0;  // offsets of the queue (see above)
    uint64_t End = 0;
  };
  // The first `maxLines` waiting lines (fewer when fewer wait); an empty batch when none wait.
  TBatch Peek(int64_t maxLines) const;
  // The waiting lines from `offset` on (the end of a batch still on its way).
  TBatch PeekFrom(uint64_t offset, int64_t maxLines) const;
  // The database acknowledged `batch`, the first waiting lines: they leave the queue. Batches
  // are acknowledged in queue order.
  bool Acknowledge(const TBatch& batch);
  // The database refused `batch`: its lines are appended to rejected.lp and leave the queue.
  bool Reject(const TBatch& batch);

  int64_t Waiting() const { return waiting_; }
  // The records among the waiting lines (a record partly sent counts as one).
  int64_t WaitingRecords() const { return records_; }
  const std::string& Folder() const { return folder_; }
  const std::string& QueuePath() const { return queuePath_; }
  const std::string& RejectedPath() const { return rejectedPath_; }

  // The acknowledged part is rewritten away once it grows past kCompactBytes while at most
  // kCompactRestBytes wait, so the copy stays short on the event loop; an emptied queue is
  // simply truncated.
  static constexpr uint64_t kCompactBytes = 64ull << 20;
  static constexpr uint64_t kCompactRestBytes = 8ull << 20;

 private:
  bool Write(std::string_view lines, int64_t lineCount);
  void SaveHeld();
  bool WriteAcked(uint64_t offset);
  // The key of the line that starts at `at` in the file ("" at the end).
  std::string KeyAt(uint64_t at) const;

  std::string folder_;
  std::string queuePath_;
  std::string ackedPath_;
  std::string rejectedPath_;
  uint64_t compactBytes_;
  uint64_t compactRestBytes_;
  bool open_ = false;
  uint64_t base_ = 0;   // the queue offset of the file's first byte
  uint64_t acked_ = 0;  // in the file
  uint64_t size_ = 0;
  int64_t waiting_ = 0;
  int64_t records_ = 0;
  std::string lastKey_;  // the key of the last queued line
  std::string held_;     // lines the file could not take, in order
  int64_t heldLines_ = 0;
  int64_t heldRecords_ = 0;
  std::string heldKey_;  // the key of the last held line
  std::string spillPath_;
  bool heldKept_ = false;
  bool spillFailLogged_ = false;
};

// What the given queues hold in memory, for the exit question: records, and whether all of them
// are kept for the next start. Null entries are passed over.
struct THeldCount {
  int64_t Records = 0;
  bool Kept = true;
};
THeldCount CountHeld(std::initializer_list<const TExportQueue*> queues);

}  // namespace velk
