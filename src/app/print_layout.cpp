// SPDX-License-Identifier: MIT
#include "app/print_layout.h"

#include <algorithm>
#include <string_view>

namespace velk {

TPrintLayout ComputePrintLayout(int windowWidth, int windowHeight, int pageWidth, int pageHeight) {
  const double byHeight = static_cast<double>(pageHeight) / windowHeight;
  const double byWidth = static_cast<double>(pageWidth) / windowWidth;
  // For a window of 800 × 600 on a page of 4800 × 6800, byWidth is 6 and byHeight about 11.3. The
  // scale is then 5.4, giving a picture of 4320 × 3240.
  const double scale = std::min(byHeight, byWidth) * 0.9;
  TPrintLayout layout;
  layout.Scale = scale;
  // The margin factor sits just below 0.05, so truncation drops a pixel: a 4800 × 6800 page gives
  // Left 339 and Top 239.
  layout.Left = static_cast<int>(pageHeight * kPrintMarginFactor);
  layout.Top = static_cast<int>(pageWidth * kPrintMarginFactor);
  layout.Width = static_cast<int>(windowWidth * scale);
  layout.Height = static_cast<int>(windowHeight * scale);
  return layout;
}

bool IsWaylandSession(const char* waylandDisplay, const char* sessionType) {
  if (waylandDisplay && *waylandDisplay) return true;
  // An empty WAYLAND_DISPLAY falls through to the session type.
  return sessionType && std::string_view(sessionType) == "wayland";
}

}  // namespace velk
