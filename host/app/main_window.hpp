#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "core/pages/page_table.hpp"

namespace quellmar::app {

struct StorageDirs {
  std::string data;
  std::string cache;
};

// Per-user directories named after the application identifier.
StorageDirs default_storage_dirs();

struct WindowOptions {
  std::span<const pages::PageEntry> page_table;
  StorageDirs storage;
};

struct MainWindow {
  GtkWindow* window = nullptr;  // owned by GTK (destroyed when closed)
  WebKitWebView* view = nullptr;
};

// The main window with its web view, page protocol, command bridge and navigation
// policy; not yet shown. Throws std::runtime_error when it cannot be built.
MainWindow create_main_window(const WindowOptions& options);

}  // namespace quellmar::app
