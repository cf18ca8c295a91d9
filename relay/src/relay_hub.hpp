#pragma once
// What the relay does with each socket event, without any sockets: joins,
// forwarding, the hold, the ledger, statistics and flushes. The network
// layer feeds it events and delivers the frames it hands to the Outbox.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "flush_schedule.hpp"
#include "hold_buffer.hpp"
#include "ledger.hpp"
#include "protocol.hpp"
#include "room_registry.hpp"
#include "stats.hpp"

namespace quellmar::relay {

class Outbox {
 public:
  virtual void send(MemberId to, const Frame& frame) = 0;

 protected:
  ~Outbox() = default;
};

struct HubConfig {
  HoldBuffer::Limits hold;
  std::size_t max_rooms_per_socket = 64;
  std::size_t max_ledger_entries = 1000;
  std::int64_t flush_period_ms = 3600 * 1000;
};

class RelayHub {
 public:
  static constexpr std::int64_t kLedgerWindowMs = 5 * 60 * 1000;

  RelayHub(const HubConfig& config, Outbox& outbox, std::int64_t now_ms);

  void connect(MemberId id);
  void disconnect(MemberId id);
  void receive(MemberId id, std::string_view text, std::int64_t now_ms);

  // Wipes every store and sends the flush notice to every socket; returns
  // the sockets to close kFlushCloseDelayMs later. Those sockets are not
  // heard any more, so nothing they send survives the flush.
  std::vector<MemberId> flush(std::int64_t now_ms);

  // Drops held packets and ledger entries that are too old.
  void sweep(std::int64_t now_ms);

  std::int64_t next_flush_ms(std::int64_t now_ms) const { return schedule_.next_after(now_ms); }
  StatsSnapshot stats(std::int64_t now_ms) const;
  std::string stats_json(std::int64_t now_ms) const { return relay::stats_json(stats(now_ms)); }
  std::string ledger_json(std::int64_t now_ms) const;
  std::size_t online() const { return connected_.size(); }

  const RoomRegistry& registry() const { return registry_; }
  const HoldBuffer& hold() const { return hold_; }

 private:
  void on_join(MemberId id, JoinMsg&& join, std::int64_t now_ms);
  void on_packet(MemberId id, const PacketMsg& packet, std::int64_t now_ms);
  void send_to_room(const std::string& room, MemberId except, const Frame& frame);
  std::size_t conversation_rooms() const;

  Outbox& outbox_;
  FlushSchedule schedule_;
  RoomRegistry registry_;
  HoldBuffer hold_;
  Ledger ledger_;
  Stats stats_;
  std::unordered_set<MemberId> connected_;
  std::unordered_set<MemberId> draining_;
};

}  // namespace quellmar::relay
