#pragma once
// Room names as the relay sees them: which are acceptable, which kind of
// room a name denotes, and how a room appears in the public ledger.

#include <cstddef>
#include <string>
#include <string_view>

namespace quellmar::relay {

inline constexpr std::size_t kMaxRoomNameBytes = 128;
inline constexpr std::string_view kPresenceRoom = "__presence__";
inline constexpr std::string_view kRequestRoomPrefix = "__req__";

enum class RoomKind {
  Conversation,  // a conversation's chat id
  Presence,      // the shared presence room
  Request,       // a user's connection-request room; its name identifies that user
};

// 1 to kMaxRoomNameBytes printable ASCII characters, no blanks.
bool valid_room_name(std::string_view name);

RoomKind classify_room(std::string_view name);

// The ledger never shows a whole room name: first 16 characters and "…".
std::string ledger_room_label(std::string_view name);

}  // namespace quellmar::relay
