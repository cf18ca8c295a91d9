/*
 * Starts GTK and builds the main window from the page table and the default storage directories.
 * It then loads the start page and runs the main loop until the window is destroyed. Any exception
 * on this path is printed and turned into exit status 1.
 */
#include "app/application.hpp"

#include <gtk/gtk.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "app/main_window.hpp"
#include "core/app_config.hpp"
#include "core/deployment_config.hpp"

namespace quellmar::app {

int run(std::span<const pages::PageEntry> page_table) {
  try {
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
    g_set_prgname(std::string(config::kProductName).c_str());
    MainWindow window = create_main_window({page_table, default_storage_dirs()});
    // Destroying the window quits gtk_main, so run then returns 0.
    g_signal_connect(window.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(window.view, config::start_uri().c_str());
    gtk_widget_show_all(GTK_WIDGET(window.window));
    gtk_window_present(window.window);
    gtk_main();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "error while running QUELLMAR: " << error.what() << std::endl;
    return 1;
  }
}

}  // namespace quellmar::app
