/*
 * Makes native commands available to app pages. bridge_script fills the page-side template with
 * the configured channel and global names. create_bridge_content_manager injects that script at
 * document start into top frames of the app scheme, and connects on_message to the channel.
 * on_message checks the calling view's URI, which it finds through the "quellmar-view" data that
 * create_main_window sets on the manager. It then unpacks cmd and args from the JSON text and runs
 * handle_command. The reply is the decoded result or the error text.
 */
#include "app/command_bridge.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "core/app_config.hpp"
#include "core/commands/command_handler.hpp"

namespace quellmar::app {
namespace {

// The arguments are JSON round-tripped on the page side: a value that cannot be
// serialised would otherwise never reach the handler and its promise never settle.
constexpr const char* kBridgeTemplate = R"JS((() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.@CHANNEL@;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const invoke = (name, args) => {
    let message;
    try {
      message = JSON.stringify({ cmd: String(name), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject('invalid args for command `' + String(name) + '`: ' + error.message);
    }
    return post(message).catch((error) => {
      throw error && typeof error.message === 'string' ? error.message : String(error);
    });
  };
  Object.defineProperty(window, '@GLOBAL@', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();)JS";

std::string replace_all(std::string text, const std::string& token, std::string_view value) {
  // The search resumes after the inserted value, so a value that contains the token is not
  // replaced again.
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
  return text;
}

bool is_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string prefix = std::string(config::kPageScheme) + "://";
  // A view with no URI counts as not an app page.
  return uri != nullptr && std::string_view(uri).starts_with(prefix);
}

gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer) {
  // Only the app's own pages may use native commands.
  auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(manager), "quellmar-view"));
  if (view != nullptr && !is_app_page(view)) {
    webkit_script_message_reply_return_error_message(reply, "Command bridge not available");
    return TRUE;
  }
  std::string name;
  std::string args = "{}";
  // A message that is not a JSON string with a string cmd leaves name empty and args "{}", and the
  // handler's answer to those becomes the reply. args is re-serialised from the parsed value.
  if (jsc_value_is_string(message)) {
    gchar* text = jsc_value_to_string(message);
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (parsed.is_object() && parsed.contains("cmd") && parsed["cmd"].is_string()) {
      name = parsed["cmd"].get<std::string>();
      if (parsed.contains("args")) args = parsed["args"].dump();
    }
  }
  const auto outcome = commands::handle_command(name, args);
  if (!outcome.ok) {
    webkit_script_message_reply_return_error_message(reply, outcome.text.c_str());
    return TRUE;
  }
  // The handler's text is parsed as JSON in the message's own JavaScript context. If it cannot be
  // parsed, an error reply is sent instead.
  JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), outcome.text.c_str());
  if (value == nullptr) {
    webkit_script_message_reply_return_error_message(reply, "Command result unreadable");
    return TRUE;
  }
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  // Returning TRUE marks the message as handled on every path, since each one has already sent a
  // reply.
  return TRUE;
}

}  // namespace

std::string bridge_script() {
  return replace_all(replace_all(kBridgeTemplate, "@CHANNEL@", config::kBridgeChannel), "@GLOBAL@",
                     config::kBridgeGlobal);
}

WebKitUserContentManager* create_bridge_content_manager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string channel(config::kBridgeChannel);
  const std::string allowed = std::string(config::kPageScheme) + "://*/*";
  // A NULL-terminated allow list: only URLs of the app scheme receive the script.
  const char* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // Registered with reply, so the page's postMessage returns a promise that the reply settles. The
  // signal's detail is the channel name.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), nullptr);
  return manager;
}

}  // namespace quellmar::app
