/*
 * Turns a client's text message into a join, a packet or an ignored message, and writes the
 * relay's outgoing JSON by plain string concatenation. parse_inbound scans the top-level object
 * and dispatches on the `type` token. The join and packet parsers then check each field's kind and
 * limits, and any failure yields IgnoredMsg. Outgoing builders wrap their text in a shared Frame,
 * so one allocation serves every recipient. Packet frames splice the client's seq and payload text
 * in unchanged, adding a replayed mark when asked.
 */
#include "protocol.hpp"

#include "json_scan.hpp"
#include "room_names.hpp"

namespace quellmar::relay {
namespace {

using json::Kind;

// Rejects nicks over kMaxNickBytes and any containing an ASCII control byte; the unsigned cast
// lets bytes 0x80 and above pass, so UTF-8 nicknames are kept.
bool valid_nick(std::string_view nick) {
  if (nick.size() > kMaxNickBytes) return false;
  for (const char c : nick)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// Yields nullopt for a missing member, a non-string kind, a failed decode or a name
// valid_room_name refuses.
std::optional<std::string> room_from(const json::Member* m) {
  if (!m || m->kind != Kind::String) return std::nullopt;
  auto room = json::decode_string(m->raw);
  if (!room || !valid_room_name(*room)) return std::nullopt;
  return room;
}

Inbound parse_join(const std::vector<json::Member>& members) {
  // `chatHash` names the room when present; otherwise the `room` form.
  const json::Member* chat_hash = json::find(members, "chatHash");
  // A `chatHash` that is present but invalid drops the join; it does not fall back to `room`.
  auto room = room_from(chat_hash ? chat_hash : json::find(members, "room"));
  if (!room) return IgnoredMsg{};
  std::string nick;
  // An absent nick leaves it empty, but a nick of the wrong kind or with bad content drops the
  // whole join.
  if (const auto* n = json::find(members, "nick")) {
    if (n->kind != Kind::String) return IgnoredMsg{};
    auto decoded = json::decode_string(n->raw);
    if (!decoded || !valid_nick(*decoded)) return IgnoredMsg{};
    nick = std::move(*decoded);
  }
  return JoinMsg{std::move(*room), std::move(nick)};
}

Inbound parse_packet(const std::vector<json::Member>& members) {
  auto room = room_from(json::find(members, "chatHash"));
  const auto* seq = json::find(members, "seq");
  const auto* payload = json::find(members, "payload");
  // seq stays raw number text and is never converted, so it is echoed exactly as sent, up to
  // kMaxSeqChars characters.
  if (!room || !seq || seq->kind != Kind::Number || seq->raw.size() > kMaxSeqChars ||
      !payload || payload->kind != Kind::Object)
    return IgnoredMsg{};
  return PacketMsg{std::move(*room), seq->raw, payload->raw};
}

Frame make(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// Supplies the closing brace, so callers write the opening brace and a trailing comma; counts(3,
// 10) gives "peers":3,"online":10}.
std::string counts(std::size_t peers, std::size_t online) {
  return "\"peers\":" + std::to_string(peers) + ",\"online\":" + std::to_string(online) + "}";
}

// Index 1 skips the opening brace, and the first non-blank character decides: "{ }" gives true,
// {"a":1} gives false, and nothing but blanks gives false.
bool empty_object(std::string_view obj) {
  for (std::size_t i = 1; i < obj.size(); ++i) {
    const char c = obj[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c == '}';
  }
  return false;
}

}  // namespace

Inbound parse_inbound(std::string_view text) {
  const auto members = json::scan_object(text);
  if (!members) return IgnoredMsg{};
  const auto* type = json::find(*members, "type");
  if (!type || type->kind != Kind::String) return IgnoredMsg{};
  // Compares the raw, still-quoted token, so an escaped spelling of join does not match.
  if (type->raw == "\"join\"") return parse_join(*members);
  if (type->raw == "\"packet\"") return parse_packet(*members);
  return IgnoredMsg{};
}

Frame joined_frame(std::size_t peers, std::size_t online) {
  return make("{\"type\":\"joined\"," + counts(peers, online));
}

Frame peer_joined_frame(std::size_t peers, std::size_t online) {
  return make("{\"type\":\"peer_joined\"," + counts(peers, online));
}

Frame peer_left_frame(std::string_view nick, std::size_t peers, std::size_t online) {
  std::string s = "{\"type\":\"peer_left\",\"nick\":";
  json::append_quoted(s, nick);
  s += ",";
  s += counts(peers, online);
  return make(std::move(s));
}

Frame flush_frame(std::int64_t next_ms) {
  return make("{\"type\":\"flush\",\"next\":" + std::to_string(next_ms) + "}");
}

Frame packet_frame(std::string_view room, std::string_view seq, std::string_view payload,
                   bool replayed) {
  std::string s;
  s.reserve(payload.size() + room.size() + seq.size() + 64);
  s += "{\"type\":\"packet\",\"chatHash\":";
  json::append_quoted(s, room);
  s += ",\"seq\":";
  s += seq;
  s += ",\"payload\":";
  if (!replayed) {
    s += payload;
  } else if (empty_object(payload)) {
    s += "{\"replayed\":true}";
  } else {
    // Added last, so the relay's mark wins over a member of the same name.
    s += payload.substr(0, payload.size() - 1);
    s += ",\"replayed\":true}";
  }
  s += "}";
  return make(std::move(s));
}

std::string stats_json(const StatsSnapshot& st) {
  return "{\"ok\":true,\"online\":" + std::to_string(st.online) +
         ",\"messages\":" + std::to_string(st.messages) + ",\"chats\":" + std::to_string(st.chats) +
         ",\"uptime_s\":" + std::to_string(st.uptime_s) +
         ",\"next_flush_ts\":" + std::to_string(st.next_flush_ts) + "}";
}

// Entries appear in the given order, with commas only between them; seq is inserted unquoted as
// number text, while the label is quoted.
std::string ledger_json(const std::vector<LedgerEntry>& newest_first) {
  std::string s = "{\"ok\":true,\"entries\":[";
  bool first = true;
  for (const auto& e : newest_first) {
    if (!first) s += ",";
    first = false;
    s += "{\"chatHash\":";
    json::append_quoted(s, e.label);
    s += ",\"seq\":" + e.seq + ",\"bytes\":" + std::to_string(e.bytes) +
         ",\"timestamp\":" + std::to_string(e.timestamp) + "}";
  }
  s += "]}";
  return s;
}

}  // namespace quellmar::relay
