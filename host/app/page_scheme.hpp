#pragma once
#include <webkit2/webkit2.h>

#include <span>

#include "core/pages/page_table.hpp"

namespace quellmar::app {

// Serves `page_table` under the page protocol; the table must outlive the context.
void register_page_scheme(WebKitWebContext* context, std::span<const pages::PageEntry> page_table);

}  // namespace quellmar::app
