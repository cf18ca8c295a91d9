#pragma once
// Drives a real web view from a test: load a URI, run script (awaiting promises) and
// read the result back as JSON, spinning GTK's main loop until each step is done.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <span>
#include <string>

#include "app/main_window.hpp"

namespace quellmar::testing {

struct ScriptResult {
  bool ok = false;
  nlohmann::json value;  // the result, when ok
  std::string error;     // the exception text, when not ok
};

class WebViewDriver {
public:
  explicit WebViewDriver(std::span<const pages::PageEntry> table);
  ~WebViewDriver();
  WebViewDriver(const WebViewDriver&) = delete;
  WebViewDriver& operator=(const WebViewDriver&) = delete;

  // Loads and waits for the load to finish; false on failure or time-out.
  bool load(const std::string& uri);
  // Adds a script that runs at document start of every later load (test probes).
  void add_start_script(const std::string& source);
  // Runs `body` as the body of an async function and returns what it returns.
  ScriptResult run(const std::string& body);
  // Runs `condition` (an expression) until it is true; false after `timeout_ms`.
  bool wait_for(const std::string& condition, int timeout_ms = 15000);
  // Keeps the main loop going for a while (timers, rendering).
  static void spin(int milliseconds);

  GtkWindow* window() const { return window_.window; }
  WebKitWebView* view() const { return window_.view; }

private:
  app::MainWindow window_;
  std::string storage_root_;
};

// gtk_init once for the whole test program.
bool ensure_gtk();

}  // namespace quellmar::testing
