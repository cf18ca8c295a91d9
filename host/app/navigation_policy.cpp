/*
 * Decides where each navigation in the web view goes. attach_navigation_policy connects
 * on_decide_policy to the view's decide-policy signal. For navigation and new-window actions, the
 * handler takes the request URI and the user-gesture flag and asks judge_navigation for a verdict.
 * It then loads the page, hands the link to the desktop through gtk_show_uri_on_window, or ignores
 * it. Response decisions fall through to WebKit's default handling.
 */
#include "app/navigation_policy.hpp"

#include <gtk/gtk.h>

#include <string>

#include "core/app_config.hpp"

namespace quellmar::app {
namespace {

bool has_scheme(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri.substr(0, scheme.size()) == scheme && uri[scheme.size()] == ':';
}

bool is_external_link(std::string_view uri) {
  return has_scheme(uri, "https") || has_scheme(uri, "http") || has_scheme(uri, "mailto");
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default handling
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // A new-window request is never loaded in place, even for an app page, because the Load branch
  // of judge_navigation requires new_window to be false.
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const auto verdict =
      judge_navigation(uri ? uri : "", new_window, webkit_navigation_action_is_user_gesture(action));
  switch (verdict) {
    case NavigationVerdict::Load:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::OpenExternally: {
      // The parent window is passed only if the top-level widget really is a GtkWindow; otherwise
      // nullptr is passed.
      GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
      gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME,
                             nullptr);
      webkit_policy_decision_ignore(decision);
      break;
    }
    case NavigationVerdict::Refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  // TRUE tells WebKit the decision was made here, for all three verdicts including Refuse.
  return TRUE;
}

}  // namespace

NavigationVerdict judge_navigation(std::string_view uri, bool new_window, bool user_gesture) {
  const std::string app_prefix = std::string(config::kPageScheme) + "://" + std::string(config::kPageHost) + "/";
  if (!new_window && (uri.starts_with(app_prefix) || uri == "about:blank")) return NavigationVerdict::Load;
  // Only a click may hand a link to the browser; script cannot spawn browser windows.
  if (is_external_link(uri) && user_gesture) return NavigationVerdict::OpenExternally;
  // Everything else is refused, including an empty URI, which is what a null request URI becomes.
  return NavigationVerdict::Refuse;
}

void attach_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace quellmar::app
