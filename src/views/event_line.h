// SPDX-License-Identifier: MIT
// The one-line form of an event in the memo list and in the day selection results.
#pragma once

#include <string>
#include <string_view>

#include "store/room_data.h"

namespace velk {

// The text as shown: without the spaces (ASCII or ideographic) and line ends around it that a
// record file's memo field may carry.
std::string_view ShownEventText(std::string_view text);

// "yyyy/mm/dd | text": the date, a space, a vertical bar, a space and the text.
std::string EventListLine(const TEventBase& event);

}  // namespace velk
