// SPDX-License-Identifier: MIT
#include "views/event_line.h"

#include <gtest/gtest.h>

#include "base/date_time.h"

namespace velk {
namespace {

// A record file's memo field may come with spaces around its text: the line shows the text alone.
TEST(EventLine, ShowsTheTextWithoutTheSpacesAroundIt) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"収穫日", "2025/10/28 | 収穫日"},
      {" 収穫日", "2025/10/28 | 収穫日"},
      {"\xE3\x80\x80収穫日 \r\n", "2025/10/28 | 収穫日"},
      {"灌水 20分", "2025/10/28 | 灌水 20分"},
      {"   ", "2025/10/28 | "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EventListLine({EncodeDateTime(2025, 10, 28, 9, 0), c.text, {}}), c.line) << c.text;
  }
}

}  // namespace
}  // namespace velk
