#include "room_names.hpp"

namespace quellmar::relay {

bool valid_room_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxRoomNameBytes) return false;
  for (const char c : name)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

RoomKind classify_room(std::string_view name) {
  if (name == kPresenceRoom) return RoomKind::Presence;
  // Every name under the request prefix stays private, well-formed or not.
  if (name.starts_with(kRequestRoomPrefix)) return RoomKind::Request;
  return RoomKind::Conversation;
}

std::string ledger_room_label(std::string_view name) {
  std::string label(name.substr(0, 16));
  label += "\xE2\x80\xA6";  // U+2026 HORIZONTAL ELLIPSIS
  return label;
}

}  // namespace quellmar::relay
