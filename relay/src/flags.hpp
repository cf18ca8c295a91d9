#pragma once
// Command-line settings of the relay, each with a safe default.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quellmar::relay {

struct Flags {
  std::uint16_t port = 8080;
  std::string bind = "127.0.0.1";
  std::int64_t flush_period_s = 3600;
  std::size_t max_frame_bytes = 32u << 20;        // a 10 MB file packet in hex, with room
  std::size_t max_room_held_bytes = 48u << 20;
  std::size_t max_total_held_bytes = 256u << 20;
  std::size_t max_rooms_per_socket = 64;
  std::size_t max_sockets = 16000;
  std::size_t max_queue_bytes = 96u << 20;        // room for one room's hold plus a frame
  std::int64_t presence_hold_s = 30;
  std::int64_t idle_timeout_s = 30;                // quiet this long: ping; again: drop
  std::size_t max_ledger_entries = 1000;
  std::string web_root;                           // empty: no pages served
  bool quiet = false;
};

struct FlagsResult {
  std::optional<Flags> flags;  // nullopt: print `message` and stop
  std::string message;
  bool help = false;
};

FlagsResult parse_flags(const std::vector<std::string>& args);
std::string usage();

}  // namespace quellmar::relay
