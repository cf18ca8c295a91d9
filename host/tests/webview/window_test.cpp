/*
 * Checks the main window's GTK properties through the suite's shared window, and checks the
 * navigation policy by calling judge_navigation directly over a table of parameter cases. main
 * here initialises Google Test and runs every test registered in the binary.
 */
#include <gtest/gtest.h>

#include "app/navigation_policy.hpp"
#include "core/app_config.hpp"
#include "main_table.hpp"

namespace quellmar::testing {
namespace {

using WindowProperties = BuiltinPages;

// Reads the title, default size, minimum size and icon of the shared window, then loads the start
// page to measure its viewport.
TEST_F(WindowProperties, TitleSizeMinimumAndIcon) {
  GtkWindow* window = driver().window();
  EXPECT_STREQ(gtk_window_get_title(window), "QUELLMAR \u2014 Post-Quantum Messenger");
  gint width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 860);
  ASSERT_TRUE(driver().load(kStart));
  // The client area is the web view: at its default size it fills 1280 × 860.
  const auto inner = eval("return [window.innerWidth, window.innerHeight];");
  ASSERT_TRUE(inner.ok) << inner.error;
  EXPECT_EQ(inner.value, nlohmann::json::array({1280, 860}));

  gint min_w = 0, min_h = 0;
  gtk_widget_get_size_request(GTK_WIDGET(driver().view()), &min_w, &min_h);
  EXPECT_EQ(min_w, 800);
  EXPECT_EQ(min_h, 600);
  // Trying to shrink below the minimum leaves the client area at 800 × 600.
  gtk_window_resize(window, 400, 300);
  WebViewDriver::spin(400);
  GtkAllocation alloc;
  gtk_widget_get_allocation(GTK_WIDGET(driver().view()), &alloc);
  EXPECT_GE(alloc.width, 800);
  EXPECT_GE(alloc.height, 600);
  // Restores the default size so later tests in the shared window see 1280 × 860 again.
  gtk_window_resize(window, 1280, 860);
  WebViewDriver::spin(200);

  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_TRUE(gtk_window_get_decorated(window));
  GdkPixbuf* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
}

struct NavigationCase {
  const char* uri;
  bool new_window;
  bool user_gesture;
  app::NavigationVerdict verdict;
};

// Each case is one URI, whether it opens a new window, whether a user gesture started it, and the
// expected verdict.
class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, AppPagesLoadClickedWebLinksLeaveEverythingElseIsRefused) {
  const auto& c = GetParam();
  EXPECT_EQ(app::judge_navigation(c.uri, c.new_window, c.user_gesture), c.verdict) << c.uri;
}

using V = app::NavigationVerdict;
// App pages under the localhost host load even without a gesture, and about:blank loads too. Web
// links go to the external browser only with a gesture, in a new window or not. An app page in a
// new window, another host under the app scheme, file, javascript and data URIs are all refused.
INSTANTIATE_TEST_SUITE_P(
    Uris, Navigation,
    ::testing::Values(NavigationCase{"quellmar://localhost/index.html", false, false, V::Load},
                      NavigationCase{"quellmar://localhost/relay-feed", false, true, V::Load},
                      NavigationCase{"about:blank", false, false, V::Load},
                      NavigationCase{"https://example.org/", true, true, V::OpenExternally},
                      NavigationCase{"https://example.org/", false, true, V::OpenExternally},
                      NavigationCase{"http://example.org/", false, true, V::OpenExternally},
                      NavigationCase{"https://example.org/", true, false, V::Refuse},
                      NavigationCase{"quellmar://localhost/index.html", true, true, V::Refuse},
                      NavigationCase{"quellmar://evil.example/index.html", false, true, V::Refuse},
                      NavigationCase{"file:///etc/passwd", false, true, V::Refuse},
                      NavigationCase{"javascript:alert(1)", false, true, V::Refuse},
                      NavigationCase{"data:text/html,hi", false, true, V::Refuse}));

}  // namespace
}  // namespace quellmar::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
