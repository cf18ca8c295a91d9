#pragma once
// The relay's wire messages: reading what a client sends, writing what the
// relay sends. Frames are built once and shared by every recipient.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellmar::relay {

using Frame = std::shared_ptr<const std::string>;

inline constexpr std::size_t kMaxNickBytes = 64;
inline constexpr std::size_t kMaxSeqChars = 32;

struct JoinMsg {
  std::string room;
  std::string nick;  // empty for the `room` form
};

struct PacketMsg {
  std::string room;
  std::string_view seq;      // JSON number text, as sent
  std::string_view payload;  // JSON object text, as sent
};

struct IgnoredMsg {};

using Inbound = std::variant<IgnoredMsg, JoinMsg, PacketMsg>;

// Anything malformed, of an unknown type or with a wrong field type is
// IgnoredMsg. PacketMsg views point into `text`.
Inbound parse_inbound(std::string_view text);

Frame joined_frame(std::size_t peers, std::size_t online);
Frame peer_joined_frame(std::size_t peers, std::size_t online);
Frame peer_left_frame(std::string_view nick, std::size_t peers, std::size_t online);
Frame flush_frame(std::int64_t next_ms);
// `replayed` marks a packet delivered again from the hold.
Frame packet_frame(std::string_view room, std::string_view seq, std::string_view payload,
                   bool replayed);

struct StatsSnapshot {
  std::size_t online = 0;
  std::uint64_t messages = 0;
  std::size_t chats = 0;
  std::int64_t uptime_s = 0;
  std::int64_t next_flush_ts = 0;
};
std::string stats_json(const StatsSnapshot& s);

struct LedgerEntry {
  std::string label;  // shortened room
  std::string seq;    // JSON number text
  std::size_t bytes = 0;
  std::int64_t timestamp = 0;
};
std::string ledger_json(const std::vector<LedgerEntry>& newest_first);

}  // namespace quellmar::relay
