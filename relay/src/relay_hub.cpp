/*
 * Drives the relay's state from socket events. Connect and disconnect track the connected set,
 * receive parses text and routes joins and packets, flush wipes every store on schedule, and sweep
 * ages out the hold and ledger. A join registers the socket, answers with a joined frame and
 * replays held packets. A packet goes to the room's other members, is held as a replayed copy, is
 * logged to the ledger and is counted. All outgoing frames pass through the Outbox.
 */
#include "relay_hub.hpp"

#include <type_traits>

namespace quellmar::relay {

RelayHub::RelayHub(const HubConfig& config, Outbox& outbox, std::int64_t now_ms)
    : outbox_(outbox),
      schedule_(config.flush_period_ms),
      registry_(config.max_rooms_per_socket),
      hold_(config.hold),
      ledger_(config.max_ledger_entries, kLedgerWindowMs),
      stats_(now_ms) {}

void RelayHub::connect(MemberId id) { connected_.insert(id); }

void RelayHub::disconnect(MemberId id) {
  // Unknown or already-removed ids return here, so a second disconnect sends nothing.
  if (!connected_.erase(id)) return;
  draining_.erase(id);
  for (auto& [room, nick] : registry_.leave_all(id)) {
    const std::size_t peers = registry_.member_count(room);
    // The counts are taken after removal, so both peers and online() exclude the socket that left;
    // an emptied room has nobody to tell.
    if (peers == 0) continue;
    send_to_room(room, id, peer_left_frame(nick, peers, online()));
  }
}

void RelayHub::receive(MemberId id, std::string_view text, std::int64_t now_ms) {
  // Messages from unknown or draining sockets are dropped before parsing; an IgnoredMsg matches
  // neither branch below.
  if (!connected_.contains(id) || draining_.contains(id)) return;
  auto msg = parse_inbound(text);
  std::visit(
      [&](auto&& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, JoinMsg>) {
          on_join(id, std::move(m), now_ms);
        } else if constexpr (std::is_same_v<T, PacketMsg>) {
          on_packet(id, m, now_ms);
        }
      },
      msg);
}

void RelayHub::on_join(MemberId id, JoinMsg&& join, std::int64_t now_ms) {
  const auto result = registry_.join(join.room, id, std::move(join.nick));
  // A refused join gets no reply at all.
  if (result == RoomRegistry::JoinResult::TooManyRooms) return;
  const std::size_t peers = registry_.member_count(join.room);
  outbox_.send(id, joined_frame(peers, online()));
  // Only a first join announces the newcomer to others; a repeat only refreshes the nick. peers
  // includes the joiner.
  if (result == RoomRegistry::JoinResult::Joined)
    send_to_room(join.room, id, peer_joined_frame(peers, online()));
  // Every join, repeated or not, gets the held packets again.
  for (const auto& frame : hold_.held_for(join.room, id, now_ms)) outbox_.send(id, frame);
}

void RelayHub::on_packet(MemberId id, const PacketMsg& packet, std::int64_t now_ms) {
  // Two frames are built: a live one for the current members other than the sender, and a replayed
  // copy kept in the hold for later joiners.
  send_to_room(packet.room, id, packet_frame(packet.room, packet.seq, packet.payload, false));
  hold_.add(packet.room, id, packet_frame(packet.room, packet.seq, packet.payload, true), now_ms);
  ledger_.record(packet.room, packet.seq, packet.payload.size(), now_ms);
  stats_.packet_relayed(classify_room(packet.room));
}

void RelayHub::send_to_room(const std::string& room, MemberId except, const Frame& frame) {
  const auto* members = registry_.members(room);
  if (!members) return;
  for (const auto& [member, nick] : *members)
    if (member != except) outbox_.send(member, frame);
}

std::vector<MemberId> RelayHub::flush(std::int64_t now_ms) {
  hold_.clear();
  ledger_.clear();
  // With joined_ cleared, later disconnects of flushed sockets find no rooms and send no
  // peer_left.
  registry_.clear();
  const Frame notice = flush_frame(schedule_.next_after(now_ms));
  std::vector<MemberId> to_close;
  to_close.reserve(connected_.size());
  for (const MemberId id : connected_) {
    // Sockets notified by an earlier flush get no second notice and are not returned again.
    if (draining_.contains(id)) continue;
    outbox_.send(id, notice);
    draining_.insert(id);
    to_close.push_back(id);
  }
  return to_close;
}

void RelayHub::sweep(std::int64_t now_ms) {
  hold_.expire(now_ms);
  ledger_.expire(now_ms);
}

std::size_t RelayHub::conversation_rooms() const {
  // A conversation counts while someone is in its room or packets are held for it.
  std::unordered_set<std::string> rooms;
  for (auto& name : registry_.room_names())
    if (classify_room(name) == RoomKind::Conversation) rooms.insert(std::move(name));
  for (auto& name : hold_.rooms())
    if (classify_room(name) == RoomKind::Conversation) rooms.insert(std::move(name));
  return rooms.size();
}

StatsSnapshot RelayHub::stats(std::int64_t now_ms) const {
  StatsSnapshot s;
  s.online = online();
  s.messages = stats_.messages();
  s.chats = conversation_rooms();
  s.uptime_s = stats_.uptime_s(now_ms);
  s.next_flush_ts = schedule_.next_after(now_ms);
  return s;
}

std::string RelayHub::ledger_json(std::int64_t now_ms) const {
  return relay::ledger_json(ledger_.recent(now_ms));
}

}  // namespace quellmar::relay
