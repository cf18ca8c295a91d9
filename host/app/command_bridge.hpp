#pragma once
#include <webkit2/webkit2.h>

#include <string>

namespace quellmar::app {

// The page-side bridge: a frozen global `quellmar` with invoke(name, args) → Promise,
// defined before any page script runs. Resolves with the decoded JSON result, rejects
// with the error text.
std::string bridge_script();

// A content manager that publishes the bridge to app pages and answers its calls with
// the command handler. Full reference.
WebKitUserContentManager* create_bridge_content_manager();

}  // namespace quellmar::app
