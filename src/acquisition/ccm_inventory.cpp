// SPDX-License-Identifier: MIT
#include "acquisition/ccm_inventory.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "base/date_format.h"
#include "base/number_format.h"

namespace velk {
namespace {

// Packs room, region and order into one 64-bit number at bits 32, 16 and 0, mixes it by
// multiplication and XORs in the type's hash. The uint16_t casts stop sign extension: room -1
// packs as 0xFFFF, not as all ones.
size_t HashKey(std::string_view type, int16_t room, int16_t region, int16_t order) {
  const uint64_t numbers = (static_cast<uint64_t>(static_cast<uint16_t>(room)) << 32) |
                           (static_cast<uint64_t>(static_cast<uint16_t>(region)) << 16) |
                           static_cast<uint16_t>(order);
  return std::hash<std::string_view>{}(type) ^ (numbers * 0x9E3779B97F4A7C15ull);
}

// The first `max` bytes of `text` or fewer, never ending inside a UTF-8 character.
std::string_view CutUtf8(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

int64_t SecondOf(TDateTime t) {
  // Scales the day-based time to whole seconds; the small addition keeps a value rounded just
  // below a second in that second.
  return static_cast<int64_t>(std::floor(t * 86400.0 + 1e-6));
}

}  // namespace

// Both overloads hash the same fields alike, so Note can look up with a KeyView without building a
// std::string.
size_t TCCMInventory::KeyHash::operator()(const KeyView& k) const {
  return HashKey(k.Type, k.Room, k.Region, k.Order);
}

size_t TCCMInventory::KeyHash::operator()(const TCCMKey& k) const {
  return HashKey(k.Type, k.Room, k.Region, k.Order);
}

// Every entry exists from the start so indices stay fixed; the map is reserved for the full count
// of keys.
TCCMInventory::TCCMInventory() : entries_(kInventoryCapacity) {
  index_.reserve(kInventoryCapacity);
}

void TCCMInventory::SetNow(TDateTime now) {
  now_ = now;
  nowSecond_ = SecondOf(now);
}

// Unthreads the entry from the recency list, which links by index through Newer and Older, with
// newest_ as head and oldest_ as tail; an end entry moves the matching end pointer.
void TCCMInventory::Unlink(int index) {
  TCCMInventoryEntry& e = entries_[static_cast<size_t>(index)];
  if (e.Newer >= 0) {
    entries_[static_cast<size_t>(e.Newer)].Older = e.Older;
  } else {
    newest_ = e.Older;
  }
  if (e.Older >= 0) {
    entries_[static_cast<size_t>(e.Older)].Newer = e.Newer;
  } else {
    oldest_ = e.Newer;
  }
  e.Newer = e.Older = -1;
}

void TCCMInventory::LinkNewest(int index) {
  TCCMInventoryEntry& e = entries_[static_cast<size_t>(index)];
  e.Newer = -1;
  e.Older = newest_;
  if (newest_ >= 0) entries_[static_cast<size_t>(newest_)].Newer = index;
  newest_ = index;
  if (oldest_ < 0) oldest_ = index;
}

int TCCMInventory::Take(const KeyView& key) {
  int index;
  // Free entries go out in index order; only a full table recycles the oldest key.
  if (used_ < entries_.size()) {
    index = static_cast<int>(used_++);
  } else {
    index = oldest_;
    Unlink(index);
    // The old key must leave the map here, before the entry is reset and rekeyed below.
    index_.erase(entries_[static_cast<size_t>(index)].Key);
    ++dropped_;
  }
  TCCMInventoryEntry& e = entries_[static_cast<size_t>(index)];
  e = TCCMInventoryEntry{};
  e.Key = TCCMKey{std::string(key.Type), key.Room, key.Region, key.Order};
  e.FirstHeard = now_;
  // Note calls this only for a key it did not find, so emplace inserts.
  index_.emplace(e.Key, index);
  LinkNewest(index);
  return index;
}

void TCCMInventory::Note(std::string_view peer, std::string_view type, int16_t room, int16_t region,
                         int16_t order, std::string_view value) {
  const KeyView key{CutUtf8(type, kInventoryTypeMax), room, region, order};
  int index;
  if (const auto found = index_.find(key); found != index_.end()) {
    index = found->second;
    // Moving to the head keeps oldest_ the key that Take will recycle.
    if (index != newest_) {
      Unlink(index);
      LinkNewest(index);
    }
  } else {
    index = Take(key);
  }
  TCCMInventoryEntry& e = entries_[static_cast<size_t>(index)];
  e.Peer.assign(peer);
  e.Value.assign(CutUtf8(value, kInventoryValueMax));
  e.LastHeard = now_;
  ++e.Total;
  // At second 125 the place is 5; if it still holds second 65, that count is a minute old and
  // restarts at zero before this datagram adds one.
  const size_t place = static_cast<size_t>(nowSecond_ % kInventoryWindowSeconds);
  if (e.Stamp[place] != nowSecond_) {
    e.Stamp[place] = nowSecond_;
    e.PerSecond[place] = 0;
  }
  ++e.PerSecond[place];
}

const TCCMInventoryEntry& TCCMInventory::Entry(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= used_)
    throw std::out_of_range("TCCMInventory::Entry");
  return entries_[static_cast<size_t>(index)];
}

uint32_t TCCMInventory::CountLastMinute(int index) const {
  const TCCMInventoryEntry& e = Entry(index);
  uint32_t count = 0;
  for (size_t i = 0; i < e.Stamp.size(); ++i) {
    const int64_t age = nowSecond_ - e.Stamp[i];
    // Only stamps 0 to 59 seconds old count: at second 125 a place stamped 66 counts, one stamped
    // 65 does not; a stamp from a later second is skipped.
    if (e.PerSecond[i] > 0 && age >= 0 && age < kInventoryWindowSeconds) count += e.PerSecond[i];
  }
  return count;
}

std::string InventoryColumnCaption(int column) {
  // Must stay in TInventoryColumn order.
  static const char* const kCaptions[kInvColumnCount] = {
      "CCM種別", "room", "region", "order", "送信元", "最新値", "受信数/分", "最終受信", "対象項目",
  };
  if (column < 0 || column >= kInvColumnCount) throw std::out_of_range("InventoryColumnCaption");
  return kCaptions[column];
}

std::string InventoryFeedsText(const TCCMKey& key, const TLiveValueTable& table,
                               const TRoomEst (&rooms)[kRoomSlots], bool* feeds) {
  std::string text;
  // Slot 0 is not searched; an empty CCM never matches, and only a same type reaches the address
  // rule.
  for (int slot = 1; slot < kRoomSlots; ++slot) {
    for (int item = 0; item < kItemCount; ++item) {
      const TCCMData& cell = table.Cell[slot][item];
      if (cell.CCM.empty() || cell.CCM != key.Type) continue;
      if (!MatchCCMAddress(key.Room, key.Region, key.Order, cell.Room, cell.Region, cell.Order))
        continue;
      if (!text.empty()) text += "、";
      text += std::to_string(slot) + "号棟 " + rooms[slot].Data[item].Name;
    }
  }
  if (feeds != nullptr) *feeds = !text.empty();
  return text.empty() ? "該当なし" : text;
}

TCCMInventoryRow InventoryRow(const TCCMInventory& inventory, int index,
                              const TLiveValueTable& table, const TRoomEst (&rooms)[kRoomSlots]) {
  const TCCMInventoryEntry& e = inventory.Entry(index);
  constexpr double kText = std::numeric_limits<double>::quiet_NaN();
  TCCMInventoryRow row;
  const uint32_t perMinute = inventory.CountLastMinute(index);
  const bool today = DateOf(e.LastHeard) == DateOf(inventory.Now());
  row.Text = {
      e.Key.Type,
      std::to_string(e.Key.Room),
      std::to_string(e.Key.Region),
      std::to_string(e.Key.Order),
      e.Peer,
      e.Value,
      std::to_string(perMinute),
      FormatDateTime(today ? "hh:nn:ss" : "yyyy/mm/dd hh:nn:ss", e.LastHeard),
      InventoryFeedsText(e.Key, table, rooms, &row.Feeds),
  };
  // NaN marks text-ordered columns; the three address columns get their numbers just below.
  row.SortNumber = {
      kText, kText, kText, kText, kText, kText, static_cast<double>(perMinute), e.LastHeard, kText,
  };
  row.SortNumber[kInvRoom] = e.Key.Room;
  row.SortNumber[kInvRegion] = e.Key.Region;
  row.SortNumber[kInvOrder] = e.Key.Order;
  // Values that are not numbers sort after every number.
  double value = 0;
  row.SortNumber[kInvValue] =
      TryParseFloat(e.Value, value) ? value : std::numeric_limits<double>::infinity();
  return row;
}

}  // namespace velk
