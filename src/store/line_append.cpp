// SPDX-License-Identifier: MIT
#include "store/line_append.h"

#include <sys/stat.h>

#include "base/file_io.h"

namespace velk {
namespace {

// The file's size; false when it does not exist (or cannot be examined).
bool FileSize(const std::string& path, uint64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool AppendWholeLines(const TAppEnv& env, const std::string& path, std::string_view lines,
                      const TLineEnds& ends, uint64_t* cutTo) {
  uint64_t size = 0;
  const bool exists = FileSize(path, size);
  if (cutTo && *cutTo != kNoCut) {
    // What an earlier failed append left after the file's whole lines goes first.
    if (exists && size > *cutTo) {
      if (!env.TruncateFile(path, *cutTo)) return false;
      size = *cutTo;
    }
    *cutTo = kNoCut;
  }
  std::string data;
  std::string tail;
  const size_t unit = ends.Lf.size();
  if (exists && size > ends.MarkSize && ReadFileTail(path, ends.MarkSize + unit, tail) &&
      tail.size() > ends.MarkSize) {
    if (EndsWith(tail, ends.Cr)) {
      data = ends.Lf;
    } else if (!EndsWith(tail, ends.Lf)) {
      data = ends.Cr + ends.Lf;
    }
  }
  data += lines;
  if (env.AppendFile(path, data)) return true;
  // Nothing of this append may stay: a part of a line would stand before the line written again
  // once the disk has room.
  uint64_t now = 0;
  if (FileSize(path, now) && now > size) {
    if (!env.TruncateFile(path, size) && cutTo) *cutTo = size;
  }
  return false;
}

}  // namespace velk
