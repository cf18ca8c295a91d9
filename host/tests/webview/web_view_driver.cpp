/*
 * Drives one WebKit view inside the application's main window from a test. The constructor creates
 * the window over a page table, with data and cache directories under a private temporary root.
 * load, run and wait_for all block by pumping GTK's default main context until WebKit's
 * asynchronous callbacks have set flags in stack-held state. Each of them therefore must be called
 * from the thread that ran gtk_init.
 */
#include "web_view_driver.hpp"

#include <glib/gstdio.h>

#include <stdexcept>

namespace quellmar::testing {
namespace {

// Time limit for a single load or script in wait_until: 20 s.
constexpr int kStepTimeoutMs = 20000;

// Iterates the main context without blocking and sleeps 1 ms between turns until a callback sets
// done or the deadline passes. It returns the final value of done.
bool wait_until(const bool& done) {
  const gint64 deadline = g_get_monotonic_time() + kStepTimeoutMs * 1000LL;
  while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  return done;
}

}  // namespace

bool ensure_gtk() {
  // A function-local static, so gtk_init_check runs once; a failed init is cached and never
  // retried.
  static const bool ok = gtk_init_check(nullptr, nullptr);
  return ok;
}

WebViewDriver::WebViewDriver(std::span<const pages::PageEntry> table) {
  if (!ensure_gtk()) throw std::runtime_error("no display");
  gchar* root = g_dir_make_tmp("quellmar-webview-XXXXXX", nullptr);
  if (root == nullptr) throw std::runtime_error("no temporary directory");
  storage_root_ = root;
  g_free(root);
  window_ = app::create_main_window({table, {storage_root_ + "/data", storage_root_ + "/cache"}});
  // The extra reference keeps the view alive when the window is destroyed, so the destructor can
  // release it last.
  g_object_ref(window_.view);
  gtk_widget_show_all(GTK_WIDGET(window_.window));
}

WebViewDriver::~WebViewDriver() {
  // The window is destroyed first, then the view's extra reference is dropped. The short spin lets
  // GTK and WebKit finish teardown work that is still queued.
  gtk_widget_destroy(GTK_WIDGET(window_.window));
  g_object_unref(window_.view);
  spin(50);
  const std::string cmd = "rm -rf '" + storage_root_ + "'";
  // The recursive delete runs only when the path carries the prefix given to g_dir_make_tmp.
  if (storage_root_.find("quellmar-webview-") != std::string::npos) (void)std::system(cmd.c_str());
}

// Drains every pending event, then sleeps 2 ms, repeating until the time is up. A zero or negative
// duration does nothing.
void WebViewDriver::spin(int milliseconds) {
  const gint64 until = g_get_monotonic_time() + milliseconds * 1000LL;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

void WebViewDriver::add_start_script(const std::string& source) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(window_.view);
  // Injected into the top frame only, at document start, so it runs before the page's own scripts
  // on every later load.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Each poll is a full run call, which may itself block for up to 20 s. Between polls it spins
// about 100 ms. A script error counts as "not yet" rather than as failure.
bool WebViewDriver::wait_for(const std::string& condition, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + timeout_ms * 1000LL;
  while (g_get_monotonic_time() < deadline) {
    const auto r = run("return !!(" + condition + ");");
    if (r.ok && r.value == true) return true;
    spin(100);
  }
  return false;
}

bool WebViewDriver::load(const std::string& uri) {
  struct State {
    bool done = false;
    bool failed = false;
  } state;
  // Both handlers are connected before the load starts, so no event can be missed. Their state
  // lives on this stack frame and they are disconnected before returning.
  const gulong finished = g_signal_connect(
      window_.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<State*>(data)->done = true;
      }),
      &state);
  const gulong failed = g_signal_connect(
      window_.view, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) -> gboolean {
        static_cast<State*>(data)->failed = true;
        return FALSE;
      }),
      &state);
  webkit_web_view_load_uri(window_.view, uri.c_str());
  // WebKit still emits the finished event after a failed load, so waiting on done covers both
  // outcomes, and failed then decides the result.
  const bool finished_in_time = wait_until(state.done);
  g_signal_handler_disconnect(window_.view, finished);
  g_signal_handler_disconnect(window_.view, failed);
  return finished_in_time && !state.failed;
}

ScriptResult WebViewDriver::run(const std::string& body) {
  struct State {
    bool done = false;
    ScriptResult result;
  } state;
  // The value goes back as JSON text so that objects survive the trip.
  const std::string wrapped = "const __r = await (async () => {" + body +
                              "})(); return JSON.stringify(__r === undefined ? null : __r);";
  webkit_web_view_call_async_javascript_function(
      window_.view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* st = static_cast<State*>(data);
        GError* error = nullptr;
        // A thrown exception or rejected promise makes this return null with an error, and the
        // message becomes ScriptResult::error.
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value == nullptr) {
          st->result.error = error ? error->message : "unknown error";
          if (error) g_error_free(error);
        } else {
          gchar* text = jsc_value_to_string(value);
          // The string is parsed with exceptions off, so invalid text yields a discarded value
          // instead of throwing.
          st->result.value = nlohmann::json::parse(text ? text : "null", nullptr, false);
          st->result.ok = !st->result.value.is_discarded();
          if (!st->result.ok) st->result.error = "result is not JSON";
          g_free(text);
          g_object_unref(value);
        }
        st->done = true;
      },
      &state);
  // The callback still holds &state: a hung script leaves nothing sound to return to.
  if (!wait_until(state.done)) g_error("script did not finish: %s", body.c_str());
  return state.result;
}

}  // namespace quellmar::testing
