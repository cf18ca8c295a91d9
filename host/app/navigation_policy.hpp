#pragma once
#include <webkit2/webkit2.h>

#include <string_view>

namespace quellmar::app {

enum class NavigationVerdict { Load, OpenExternally, Refuse };

// What to do with a navigation to `uri`: app pages load in the window; web and mail
// links the user asked for go to the desktop's browser; everything else is refused.
NavigationVerdict judge_navigation(std::string_view uri, bool new_window, bool user_gesture);

void attach_navigation_policy(WebKitWebView* view);

}  // namespace quellmar::app
