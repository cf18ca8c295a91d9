#pragma once
// The public ledger: for each recent conversation packet only a shortened
// room label, its sequence number, its size and its arrival time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "protocol.hpp"

namespace quellmar::relay {

class Ledger {
 public:
  Ledger(std::size_t max_entries, std::int64_t window_ms)
      : max_entries_(max_entries), window_ms_(window_ms) {}

  // Presence and request rooms are never recorded.
  void record(std::string_view room, std::string_view seq, std::size_t bytes, std::int64_t now_ms);

  // Entries of the window, newest first.
  std::vector<LedgerEntry> recent(std::int64_t now_ms) const;

  void expire(std::int64_t now_ms);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::size_t max_entries_;
  std::int64_t window_ms_;
  std::deque<LedgerEntry> entries_;  // oldest first
};

}  // namespace quellmar::relay
