#pragma once
// Answers to plain HTTP requests: the health probe, the statistics and the
// ledger for any origin, and optionally the two built pages.

#include <cstdint>
#include <string>
#include <string_view>

#include "relay_hub.hpp"

namespace quellmar::relay {

struct HttpAnswer {
  unsigned status = 200;
  std::string content_type;
  std::string body;
  bool cors = false;    // readable by pages of any origin
  bool is_page = false;
  std::string allow;    // for 405: the allowed methods
};

class HttpRoutes {
 public:
  HttpRoutes(const RelayHub& hub, std::string web_root) : hub_(hub), web_root_(std::move(web_root)) {}

  // `target` may carry a query, which is ignored.
  HttpAnswer answer(std::string_view method, std::string_view target, std::int64_t now_ms) const;

 private:
  HttpAnswer page(const char* file) const;

  const RelayHub& hub_;
  std::string web_root_;
};

}  // namespace quellmar::relay
