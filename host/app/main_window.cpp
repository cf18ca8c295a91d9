/*
 * Builds the main window. default_storage_dirs puts data and cache under the user's data and cache
 * directories, named by the app identifier. create_main_window creates the web context and the
 * bridge manager and builds the web view with both. It tags the manager with the view for the
 * bridge's page check, and turns off several web view features. It then attaches the navigation
 * policy and places the view in a centred, resizable window with the configured title, sizes and
 * icon.
 */
#include "app/main_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>

#include "app/command_bridge.hpp"
#include "app/navigation_policy.hpp"
#include "app/web_context.hpp"
#include "core/app_config.hpp"
#include "core/deployment_config.hpp"
#include "core/window_icon.hpp"

namespace quellmar::app {
namespace {

void set_window_icon(GtkWindow* window) {
  // GdkPixbuf keeps a pointer to the pixels: give it its own heap copy.
  const auto pixels = config::window_icon_pixels();
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  // RGBA with alpha at 8 bits per channel. The row stride is the width times 4, so the pixels must
  // hold kIconSize × kIconSize × 4 bytes.
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
                                              config::kIconSize, config::kIconSize * 4);
  // The pixbuf holds its own reference to bytes, so the local one can be dropped here.
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

}  // namespace

StorageDirs default_storage_dirs() {
  const std::string id(config::kAppIdentifier);
  gchar* data = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  StorageDirs dirs{data, cache};
  g_free(data);
  g_free(cache);
  return dirs;
}

MainWindow create_main_window(const WindowOptions& options) {
  WebKitWebContext* context = create_web_context(options.page_table, options.storage);
  WebKitUserContentManager* content = create_bridge_content_manager();

  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                   "user-content-manager", content, nullptr));
  // On failure both local references are released before throwing.
  if (view_widget == nullptr) {
    g_object_unref(content);
    g_object_unref(context);
    throw std::runtime_error("cannot create the web view");
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  // The bridge asks the view which page is calling (not a reference: the view owns the manager).
  g_object_set_data(G_OBJECT(content), "quellmar-view", view);
  // Drops the local references now that the view holds the context and the manager.
  g_object_unref(content);
  g_object_unref(context);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // No inspector, no windows opened by script, no cross-access from file URLs and no swipe
  // navigation.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  attach_navigation_policy(view);

  GtkWidget* window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_widget == nullptr) throw std::runtime_error("cannot create the main window");
  GtkWindow* window = GTK_WINDOW(window_widget);
  gtk_widget_set_name(window_widget, std::string(config::kWindowLabel).c_str());
  gtk_window_set_title(window, std::string(config::kWindowTitle).c_str());
  gtk_window_set_default_size(window, config::kWindowWidth, config::kWindowHeight);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  // The minimum applies to the client area, which the web view fills.
  gtk_widget_set_size_request(view_widget, config::kWindowMinWidth, config::kWindowMinHeight);
  set_window_icon(window);
  // The view goes into the window last; the caller shows and presents the window.
  gtk_container_add(GTK_CONTAINER(window), view_widget);
  return {window, view};
}

}  // namespace quellmar::app
