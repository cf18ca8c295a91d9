/*
 * Tests parse_flags on its defaults, on every flag written both as "--x value" and "--x=value",
 * and on input it must refuse. It then checks that FlushSchedule::next_after returns the next
 * multiple of its period that lies strictly after a time.
 */
#include "flags.hpp"

#include <gtest/gtest.h>

#include "flush_schedule.hpp"

namespace quellmar::relay {
namespace {

TEST(Flags, DefaultsAreSane) {
  const auto r = parse_flags({});
  ASSERT_TRUE(r.flags);
  const Flags& f = *r.flags;
  EXPECT_EQ(f.port, 8080);
  EXPECT_EQ(f.bind, "127.0.0.1");
  EXPECT_EQ(f.flush_period_s, 3600);
  // 20u << 20 is 20,971,520 bytes. This and the next two checks test orderings between limits
  // rather than fixed values.
  EXPECT_GE(f.max_frame_bytes, 20u << 20) << "a 10 MB file travels as hex";
  EXPECT_GE(f.max_queue_bytes, f.max_room_held_bytes + f.max_frame_bytes)
      << "a joiner must be able to take one room's hold plus one packet";
  EXPECT_GE(f.max_total_held_bytes, f.max_room_held_bytes);
  EXPECT_FALSE(f.quiet);
}

// --port 0 and --max-ledger-entries 0 are accepted here, unlike the zero values that
// RefusesBadInput expects to fail.
TEST(Flags, ReadsEveryFlagInBothSpellings) {
  const auto r = parse_flags({"--port", "0", "--bind=0.0.0.0", "--flush-period-s", "2",
                              "--max-frame-bytes=4096", "--max-room-held-bytes", "10",
                              "--max-total-held-bytes", "20", "--max-rooms-per-socket", "5",
                              "--max-sockets", "7", "--max-queue-bytes", "2048",
                              "--presence-hold-s", "300", "--max-ledger-entries", "0", "--idle-timeout-s", "9",
                              "--web-root", "/srv/pages", "--quiet"});
  ASSERT_TRUE(r.flags) << r.message;
  const Flags& f = *r.flags;
  EXPECT_EQ(f.port, 0);
  EXPECT_EQ(f.bind, "0.0.0.0");
  EXPECT_EQ(f.flush_period_s, 2);
  EXPECT_EQ(f.max_frame_bytes, 4096u);
  EXPECT_EQ(f.max_room_held_bytes, 10u);
  EXPECT_EQ(f.max_total_held_bytes, 20u);
  EXPECT_EQ(f.max_rooms_per_socket, 5u);
  EXPECT_EQ(f.max_sockets, 7u);
  EXPECT_EQ(f.max_queue_bytes, 2048u);
  EXPECT_EQ(f.presence_hold_s, 300);
  EXPECT_EQ(f.max_ledger_entries, 0u);
  EXPECT_EQ(f.idle_timeout_s, 9);
  EXPECT_EQ(f.web_root, "/srv/pages");
  EXPECT_TRUE(f.quiet);
}

// Every case must give no flags and a non-empty message. 301 for --presence-hold-s fails while 300
// passes above, and 10 for --max-frame-bytes fails while 4096 passes.
TEST(Flags, RefusesBadInput) {
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "65536"}, {"--port", "-1"},        {"--port", "80x"},
      {"--port"},          {"--nope", "1"},         {"--flush-period-s", "0"},
      {"--max-sockets", "0"}, {"--max-frame-bytes", "10"}, {"--presence-hold-s", "301"},
      {"--web-root", ""},  {"--bind="}, {"--idle-timeout-s", "0"},
  };
  for (const auto& c : cases) {
    const auto r = parse_flags(c);
    EXPECT_FALSE(r.flags) << c[0];
    EXPECT_FALSE(r.message.empty());
  }
  // --help is reported through the help field rather than as an error.
  EXPECT_TRUE(parse_flags({"--help"}).help);
}

TEST(FlushSchedule, FlushesOnMultiplesOfThePeriodSinceTheEpoch) {
  const FlushSchedule hourly(3'600'000);
  struct Case {
    std::int64_t now, next;
  };
  // A time exactly on a boundary moves to the next one. 1,700,000,000,000 lies 800,000 ms past
  // 472,222 hours, so the next flush is at 472,223 × 3,600,000 = 1,700,002,800,000.
  const Case cases[] = {
      {0, 3'600'000},
      {1, 3'600'000},
      {3'599'999, 3'600'000},
      {3'600'000, 7'200'000},
      {1'700'000'000'000, 1'700'002'800'000},
  };
  for (const auto& c : cases) EXPECT_EQ(hourly.next_after(c.now), c.next) << c.now;
  // 1,700,000,000,001 lies 1 ms past a multiple of 2000, so the next flush comes 1,999 ms later.
  EXPECT_EQ(FlushSchedule(2000).next_after(1'700'000'000'001), 1'700'000'002'000);
}

}  // namespace
}  // namespace quellmar::relay
