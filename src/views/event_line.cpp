// SPDX-License-Identifier: MIT
#include "views/event_line.h"

#include "base/date_format.h"

namespace velk {

std::string_view ShownEventText(std::string_view text) {
  constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  for (;;) {
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                          text.front() == '\n')) {
      text.remove_prefix(1);
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else if (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                                 text.back() == '\n')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographicSpace)) {
      text.remove_suffix(kIdeographicSpace.size());
    } else {
      return text;
    }
  }
}

std::string EventListLine(const TEventBase& event) {
  // The date pattern already ends in the space that comes before the bar.
  std::string line = FormatDateTime("yyyy/mm/dd ", event.Date);
  line += "| ";
  // Only the trimmed text is appended, so stray spaces in the record never shift the list.
  line += ShownEventText(event.Text);
  return line;
}

}  // namespace velk
