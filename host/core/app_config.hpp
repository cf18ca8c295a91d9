#pragma once
// The application's compiled-in configuration: nothing is read at start.

#include <string>
#include <string_view>

namespace quellmar::config {

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "QUELLMAR \u2014 Post-Quantum Messenger";
inline constexpr std::string_view kPackageDescription = "QUELLMAR \u2014 Post-Quantum Messenger";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 860;
inline constexpr int kWindowMinWidth = 800;
inline constexpr int kWindowMinHeight = 600;

// The page protocol: pages are served as quellmar://localhost/<path>.
inline constexpr std::string_view kPageScheme = "quellmar";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kStartPage = "index.html";

// Name of the page global that carries the command bridge.
inline constexpr std::string_view kBridgeGlobal = "quellmar";
// Name of the script-message channel behind it.
inline constexpr std::string_view kBridgeChannel = "quellmar";

std::string start_uri();

// "scheme://host[:port]" of an address, without path; empty when it has no scheme.
std::string origin_of(std::string_view url);
// The HTTP origin that belongs to a WebSocket address (ws → http, wss → https).
std::string http_origin_of(std::string_view ws_url);

// The content policy as configured, before per-page sources are added.
std::string configured_policy();

}  // namespace quellmar::config
