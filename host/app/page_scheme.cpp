/*
 * Serves the app's pages over the custom page scheme. register_page_scheme allocates one
 * SchemeState holding the page table and the configured content policy, and WebKit passes it to
 * serve on every request. serve looks up the request path in the table, renders the page with that
 * policy, and answers with an in-memory HTML body plus security headers. A missing or unrenderable
 * page finishes the request with an I/O error instead.
 */
#include "app/page_scheme.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "core/app_config.hpp"
#include "core/pages/content_policy.hpp"
#include "core/pages/page_lookup.hpp"

namespace quellmar::app {
namespace {

// Shared read-only by every request. The policy string is computed once at registration, not per
// request.
struct SchemeState {
  std::span<const pages::PageEntry> table;
  std::string policy;
};

void fail(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* state = static_cast<const SchemeState*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null request path is looked up as "/".
  const pages::PageEntry* entry = pages::find_page(state->table, path ? path : "/");
  if (entry == nullptr) return fail(request, "no page");
  auto page = pages::serve_page(*entry, state->policy);
  if (!page) return fail(request, "page unavailable");

  const gsize size = page->text.size();
  // g_bytes_new copies the text, so the body stays valid after page is destroyed when serve
  // returns.
  GBytes* body = g_bytes_new(page->text.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // The stream now holds the bytes and the response holds the stream, so each local reference is
  // dropped right after the hand-off.
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With nosniff the type must also stand in the headers, or scripts are refused.
  soup_message_headers_append(headers, "Content-Type", "text/html; charset=utf-8");
  // The policy header carries the text serve_page returned for this entry, which it built from the
  // configured policy.
  soup_message_headers_append(headers, "Content-Security-Policy", page->policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::span<const pages::PageEntry> page_table) {
  // Lives as long as the context, which frees it through the destroy notify.
  SchemeState* state = std::make_unique<SchemeState>(SchemeState{page_table, config::configured_policy()}).release();
  webkit_web_context_register_uri_scheme(
      context, std::string(config::kPageScheme).c_str(), serve, state,
      [](gpointer data) { delete static_cast<SchemeState*>(data); });
}

}  // namespace quellmar::app
