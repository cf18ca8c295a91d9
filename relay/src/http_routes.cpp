/*
 * Turns a method and target into an HttpAnswer without touching any socket. OPTIONS and
 * unsupported methods get fixed answers, and known paths get health, statistics or ledger JSON
 * from the hub. The two page paths read a fixed file under web_root_.
 */
#include "http_routes.hpp"

#include <fstream>
#include <sstream>

namespace quellmar::relay {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

// Every JSON answer, including errors, is marked cors so pages of any origin can read it.
HttpAnswer json_answer(unsigned status, std::string body) {
  HttpAnswer a;
  a.status = status;
  a.content_type = kJson;
  a.body = std::move(body);
  a.cors = true;
  return a;
}

}  // namespace

HttpAnswer HttpRoutes::page(const char* file) const {
  // With no web root configured, the page paths answer 404 like any unknown path.
  if (web_root_.empty()) return json_answer(404, "{\"ok\":false}");
  // Only the two fixed file names are ever opened; the request path never
  // becomes part of a file name.
  std::ifstream in(web_root_ + "/" + file, std::ios::binary);
  if (!in) return json_answer(404, "{\"ok\":false}");
  std::ostringstream body;
  body << in.rdbuf();
  HttpAnswer a;
  a.content_type = "text/html; charset=utf-8";
  a.body = std::move(body).str();
  // Page answers keep the default status 200 and are not marked cors.
  a.is_page = true;
  return a;
}

HttpAnswer HttpRoutes::answer(std::string_view method, std::string_view target,
                              std::int64_t now_ms) const {
  // Without a '?', find returns npos and substr keeps the whole target.
  const std::string_view path = target.substr(0, target.find('?'));
  if (method == "OPTIONS") {
    HttpAnswer a = json_answer(204, "");
    a.allow = "GET, HEAD, OPTIONS";
    return a;
  }
  if (method != "GET" && method != "HEAD") {
    HttpAnswer a = json_answer(405, "{\"ok\":false}");
    a.allow = "GET, HEAD, OPTIONS";
    return a;
  }
  if (path == "/health") return json_answer(200, "{\"ok\":true}");
  if (path == "/api/stats") return json_answer(200, hub_.stats_json(now_ms));
  if (path == "/api/ledger") return json_answer(200, hub_.ledger_json(now_ms));
  if (path == "/" || path == "/index.html") return page("index.html");
  if (path == "/relay-feed" || path == "/relay-feed.html") return page("relay-feed.html");
  return json_answer(404, "{\"ok\":false}");
}

}  // namespace quellmar::relay
