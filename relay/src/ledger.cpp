/*
 * Keeps metadata for conversation packets in arrival order. The count bound is applied on insert,
 * and the age bound through expire and recent, both cutting at timestamp ≤ now minus window.
 */
#include "ledger.hpp"

#include "room_names.hpp"

namespace quellmar::relay {

void Ledger::record(std::string_view room, std::string_view seq, std::size_t bytes,
                    std::int64_t now_ms) {
  if (max_entries_ == 0 || classify_room(room) != RoomKind::Conversation) return;
  if (entries_.size() >= max_entries_) entries_.pop_front();
  entries_.push_back(LedgerEntry{ledger_room_label(room), std::string(seq), bytes, now_ms});
}

std::vector<LedgerEntry> Ledger::recent(std::int64_t now_ms) const {
  std::vector<LedgerEntry> out;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    // Walking back from the newest entry relies on arrival order. With a window of 60000 at now
    // 100000, it stops at the first entry stamped 40000 or earlier.
    if (it->timestamp <= now_ms - window_ms_) break;
    out.push_back(*it);
  }
  return out;
}

void Ledger::expire(std::int64_t now_ms) {
  while (!entries_.empty() && entries_.front().timestamp <= now_ms - window_ms_)
    entries_.pop_front();
}

}  // namespace quellmar::relay
