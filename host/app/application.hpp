#pragma once
#include <span>

#include "core/pages/page_table.hpp"

namespace quellmar::app {

// Builds the application, runs the event loop until the main window closes and
// returns the exit status. A start failure is reported on standard error.
int run(std::span<const pages::PageEntry> page_table);

}  // namespace quellmar::app
