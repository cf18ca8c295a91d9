#include "core/app_config.hpp"

#include "core/deployment_config.hpp"

namespace quellmar::config {

std::string start_uri() {
  return std::string(kPageScheme) + "://" + std::string(kPageHost) + "/" + std::string(kStartPage);
}

std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const auto path_start = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, path_start));
}

std::string http_origin_of(std::string_view ws_url) {
  std::string origin = origin_of(ws_url);
  if (origin.starts_with("wss://")) return "https://" + origin.substr(6);
  if (origin.starts_with("ws://")) return "http://" + origin.substr(5);
  return origin;
}

std::string configured_policy() {
  // The relay's WebSocket origin and the HTTP origin of the same host (its stats and
  // ledger), then the onion relay; any other WebSocket host stays reachable via ws:/wss:.
  std::string connect = "'self' " + origin_of(kRelayUrl) + " " + http_origin_of(kRelayUrl) + " " +
                        origin_of(kRelayOnion) + " wss: ws:";
  return "default-src 'self'; "
         "script-src 'self' 'unsafe-inline'; "
         "style-src 'self' 'unsafe-inline'; "
         "connect-src " + connect + "; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "frame-ancestors 'none'; "
         "base-uri 'self';";
}

}  // namespace quellmar::config
