/*
 * Builds the WebKit context used by the window. It combines a website data manager rooted at the
 * given data and cache directories, the web process sandbox, a document-viewer cache model, and
 * the page scheme registered and marked secure.
 */
#include "app/web_context.hpp"

#include <stdexcept>
#include <string>

#include "app/page_scheme.hpp"
#include "core/app_config.hpp"

namespace quellmar::app {

WebKitWebContext* create_web_context(std::span<const pages::PageEntry> page_table, const StorageDirs& storage) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", storage.data.c_str(), "base-cache-directory", storage.cache.c_str(), nullptr);
  if (data == nullptr) throw std::runtime_error("cannot create the web view's storage");
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context was given the data manager, so the local reference is released here. A null
  // context is checked only after that release.
  g_object_unref(data);
  if (context == nullptr) throw std::runtime_error("cannot create the web context");

  // Must happen before the first web process starts.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(config::kPageScheme);
  register_page_scheme(context, page_table);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Uses the same scheme name that register_page_scheme registered. This lets pages served from it
  // count as a secure origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  return context;
}

}  // namespace quellmar::app
