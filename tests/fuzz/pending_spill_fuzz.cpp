// SPDX-License-Identifier: MIT
// Any bytes as the spill file of lines waiting for a full disk: every line taken belongs below the
// application folder and is one whole line, and writing what was taken and reading it back gives
// the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/pending_spill.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::TAppEnv env;
  env.AppFolder = "/srv/velk/";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velk::TPendingWrites taken;
  velk::ParsePendingSpill(env, text, taken);
  for (const velk::TPendingLine& l : taken.Lines) {
    if (!l.Path.starts_with(env.AppFolder) || l.Path.find("/../") != std::string::npos ||
        !l.Line.ends_with("\r\n") || l.Line.find_first_of("\r\n") != l.Line.size() - 2) {
      std::abort();
    }
  }
  velk::TPendingWrites again;
  if (!velk::ParsePendingSpill(env, velk::FormatPendingSpill(env, taken), again) ||
      again.Lines.size() != taken.Lines.size() || again.CutTo != taken.CutTo) {
    std::abort();
  }
  for (size_t i = 0; i < taken.Lines.size(); ++i) {
    if (again.Lines[i].Path != taken.Lines[i].Path || again.Lines[i].Line != taken.Lines[i].Line ||
        again.Lines[i].Kind != taken.Lines[i].Kind || again.Lines[i].Slot != taken.Lines[i].Slot) {
      std::abort();
    }
  }
  return 0;
}
