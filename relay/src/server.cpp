/*
 * Ties the hub to Asio: it is the hub's Outbox, keeps the id-to-session table and runs two timers.
 * Sessions attach after the handshake to get an id and detach once. Writes are batched, with
 * want_write posting a single write_listed per round. The flush timer re-arms after each flush and
 * closes the notified sockets kFlushCloseDelayMs later. The sweep timer fires every second to
 * expire hold and ledger entries and to drive keep-alive pings.
 */
#include "server.hpp"

#include <iostream>

#include "websocket_session.hpp"

namespace quellmar::relay {
namespace {

constexpr auto kSweepInterval = std::chrono::seconds(1);
constexpr std::size_t kReadBufferBytes = 256 * 1024;

// Converts second flags to milliseconds, for example a flush_period_s of 3600 becomes 3600000.
HubConfig hub_config(const Flags& f) {
  HubConfig c;
  c.hold.room_bytes = f.max_room_held_bytes;
  c.hold.total_bytes = f.max_total_held_bytes;
  c.hold.presence_hold_ms = f.presence_hold_s * 1000;
  c.max_rooms_per_socket = f.max_rooms_per_socket;
  c.max_ledger_entries = f.max_ledger_entries;
  c.flush_period_ms = f.flush_period_s * 1000;
  return c;
}

}  // namespace

Server::Server(net::io_context& ioc, const Flags& flags)
    : ioc_(ioc),
      flags_(flags),
      hub_(hub_config(flags), *this, now_ms()),
      routes_(hub_, flags.web_root),
      flush_timer_(ioc),
      sweep_timer_(ioc),
      read_buffer_(kReadBufferBytes) {}

std::int64_t Server::now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Server::start() {
  schedule_flush();
  schedule_sweep();
}

void Server::send(MemberId to, const Frame& frame) {
  const auto it = sessions_.find(to);
  if (it != sessions_.end()) it->second->send(frame);
}

MemberId Server::attach(WebsocketSession* session) {
  // Ids start at 1 and only grow, so 0 stays free as the sessions' not-attached mark.
  const MemberId id = next_id_++;
  sessions_.emplace(id, session);
  hub_.connect(id);
  return id;
}

void Server::detach(MemberId id) {
  // Only a known id reaches the hub, so a repeated detach does nothing.
  if (sessions_.erase(id)) hub_.disconnect(id);
}

std::optional<ConnectionSlot> Server::take_slot() {
  if (connections_ >= flags_.max_sockets) return std::nullopt;
  return ConnectionSlot(&connections_);
}

void Server::log(const std::string& line) const {
  if (!flags_.quiet) std::cerr << line << '\n';
}

void Server::want_write(std::shared_ptr<WebsocketSession> session) {
  to_write_.push_back(std::move(session));
  // At most one post is pending; sessions listed before it runs join the same batch.
  if (write_posted_) return;
  write_posted_ = true;
  net::post(ioc_, [this] { write_listed(); });
}

void Server::write_listed() {
  write_posted_ = false;
  // Sessions listed while these write (a peer leaving, say) wait for the
  // next round.
  std::swap(writing_, to_write_);
  for (const auto& session : writing_) session->write_queued();
  writing_.clear();
}

void Server::schedule_flush() {
  const std::int64_t now = now_ms();
  const std::int64_t at = hub_.next_flush_ms(now);
  // The delay comes from the wall-clock gap, so the timer fires at the schedule's boundary.
  flush_timer_.expires_after(std::chrono::milliseconds(at - now));
  flush_timer_.async_wait([this, at](beast::error_code ec) {
    if (ec) return;
    // The steady timer may fire a hair before the wall clock reaches `at`.
    const auto to_close = hub_.flush(std::max(now_ms(), at));
    log("flush: " + std::to_string(to_close.size()) + " socket(s) notified");
    auto closer = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(kFlushCloseDelayMs));
    // The timer captures itself to stay alive until it fires; ids are looked up again, since some
    // sessions may have closed meanwhile.
    closer->async_wait([this, closer, to_close](beast::error_code wait_ec) {
      if (wait_ec) return;
      for (const MemberId id : to_close) {
        const auto it = sessions_.find(id);
        if (it != sessions_.end()) it->second->close_going_away();
      }
    });
    // Re-arming inside the handler means each flush schedules the next from the clock as it now
    // reads.
    schedule_flush();
  });
}

void Server::schedule_sweep() {
  sweep_timer_.expires_after(kSweepInterval);
  sweep_timer_.async_wait([this](beast::error_code ec) {
    if (ec) return;
    const std::int64_t now = now_ms();
    hub_.sweep(now);
    for (const auto& [id, session] : sessions_) session->keep_alive(now);
    schedule_sweep();
  });
}

}  // namespace quellmar::relay
