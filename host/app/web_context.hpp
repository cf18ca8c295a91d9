#pragma once
#include <webkit2/webkit2.h>

#include <span>

#include "app/main_window.hpp"
#include "core/pages/page_table.hpp"

namespace quellmar::app {

// A web context with persistent storage in `storage`, the web process sandbox on and
// the page protocol registered as a secure scheme serving `page_table`. Full reference.
WebKitWebContext* create_web_context(std::span<const pages::PageEntry> page_table, const StorageDirs& storage);

}  // namespace quellmar::app
