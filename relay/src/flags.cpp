/*
 * Turns the relay's command-line arguments into a Flags value. Each option name maps to a setter
 * that captures the Flags being built, then parses and range-checks its value in place. The loop
 * accepts both "--name value" and "--name=value"; --quiet and --help take no value. The first bad
 * argument stops parsing and returns no Flags, only a message. An option given twice keeps its
 * last value.
 */
#include "flags.hpp"

#include <charconv>
#include <functional>
#include <map>

namespace quellmar::relay {
namespace {

// from_chars must consume the whole text, so "80x", " 80" and "+80" fail. A value outside [min,
// max], or out of the range of T, fails too; for example "70000" for a uint16 port. *out is
// written only on success.
template <typename T>
bool parse_number(const std::string& text, T min, T max, T* out) {
  T value{};
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || value < min || value > max) return false;
  *out = value;
  return true;
}

}  // namespace

std::string usage() {
  return "usage: quellmar-relay [options]\n"
         "  --port N                  listen port (default 8080; 0 picks a free port)\n"
         "  --bind ADDR               listen address (default 127.0.0.1)\n"
         "  --flush-period-s N        seconds between flushes, on the clock (default 3600)\n"
         "  --max-frame-bytes N       largest accepted message (default 33554432)\n"
         "  --max-room-held-bytes N   held packets per room (default 50331648)\n"
         "  --max-total-held-bytes N  held packets in total (default 268435456)\n"
         "  --max-rooms-per-socket N  rooms one socket may join (default 64)\n"
         "  --max-sockets N           simultaneous connections (default 16000)\n"
         "  --max-queue-bytes N       unsent bytes before a socket is dropped (default 100663296)\n"
         "  --presence-hold-s N       hold time of presence announcements (default 30, at most 300)\n"
         "  --idle-timeout-s N        ping a quiet socket after N s, drop it N s later (default 30)\n"
         "  --max-ledger-entries N    entries kept for /api/ledger (default 1000)\n"
         "  --web-root DIR            serve index.html and relay-feed.html from DIR\n"
         "  --quiet                   no access lines on stderr\n";
}

FlagsResult parse_flags(const std::vector<std::string>& args) {
  Flags f;
  // The upper bound of every size option, 2^40.
  constexpr std::size_t kMaxSize = std::size_t{1} << 40;
  using Setter = std::function<bool(const std::string&)>;
  // Builds a setter for one size field with its own minimum; for example, --max-frame-bytes 512
  // fails because that field's minimum is 1024.
  auto size_flag = [](std::size_t* field, std::size_t min) {
    return [field, min](const std::string& v) { return parse_number(v, min, kMaxSize, field); };
  };
  const std::map<std::string, Setter> setters = {
      {"--port",
       [&](const std::string& v) {
         return parse_number<std::uint16_t>(v, 0, 65535, &f.port);
       }},
      {"--bind",
       [&](const std::string& v) {
         // The text is stored before the emptiness check, but an empty value fails parsing, so no
         // Flags holding it is ever returned.
         f.bind = v;
         return !v.empty();
       }},
      {"--flush-period-s",
       [&](const std::string& v) {
         // Between 1 s and 366 days.
         return parse_number<std::int64_t>(v, 1, 366LL * 24 * 3600, &f.flush_period_s);
       }},
      {"--max-frame-bytes", size_flag(&f.max_frame_bytes, 1024)},
      {"--max-room-held-bytes", size_flag(&f.max_room_held_bytes, 0)},
      {"--max-total-held-bytes", size_flag(&f.max_total_held_bytes, 0)},
      {"--max-rooms-per-socket", size_flag(&f.max_rooms_per_socket, 1)},
      {"--max-sockets", size_flag(&f.max_sockets, 1)},
      {"--max-queue-bytes", size_flag(&f.max_queue_bytes, 1024)},
      {"--presence-hold-s",
       [&](const std::string& v) {
         return parse_number<std::int64_t>(v, 0, 300, &f.presence_hold_s);
       }},
      {"--max-ledger-entries", size_flag(&f.max_ledger_entries, 0)},
      {"--idle-timeout-s",
       [&](const std::string& v) {
         // Between 1 s and one day.
         return parse_number<std::int64_t>(v, 1, 24 * 3600, &f.idle_timeout_s);
       }},
      {"--web-root",
       [&](const std::string& v) {
         f.web_root = v;
         return !v.empty();
       }},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // Help returns at once, with no Flags and help set, before any later argument is checked.
    if (name == "--help" || name == "-h") return {std::nullopt, usage(), true};
    // This check runs before the '=' split, so "--quiet=1" keeps the name "--quiet", which has no
    // setter, and is reported as an unknown option.
    if (name == "--quiet") {
      f.quiet = true;
      continue;
    }
    std::string value;
    bool has_value = false;
    // Splits at the first '=', so "--bind=a=b" gives the value "a=b".
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const auto setter = setters.find(name);
    if (setter == setters.end()) return {std::nullopt, "unknown option " + name + "\n" + usage()};
    if (!has_value) {
      if (i + 1 >= args.size()) return {std::nullopt, "missing value for " + name + "\n"};
      // The next argument is taken as the value even if it looks like an option: "--bind --quiet"
      // sets bind to "--quiet".
      value = args[++i];
    }
    if (!setter->second(value)) return {std::nullopt, "bad value for " + name + ": " + value + "\n"};
  }
  return {f, "", false};
}

}  // namespace quellmar::relay
