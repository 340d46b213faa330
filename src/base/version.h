// SPDX-License-Identifier: MIT
// The version text shown in the title, the about box and the settings view.
#pragma once

namespace velk {

inline constexpr char kVersionText[] = "1.1.0.0";

}  // namespace velk
