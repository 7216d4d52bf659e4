// The main window as a user sees it with a station tuned: saved as PNG for
// people to look at (scripts/screenshots.sh), and checked for having drawn.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "conf.h"
#include "support/ui_demo.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-tuner-update.h"
#include "ui.h"

namespace {

bool dark() {
  const char* theme = getenv("TUVEX_SCREENSHOT_THEME");
  return theme && std::string(theme) == "dark";
}

class UiScreens : public UiTest {
 protected:
  static void SetUpTestSuite() {
    have_window = ui_test_start([] { conf.interface.dark_theme = dark(); });
  }
};

// Waits for the window to be laid out and drawn.
void settle() {
  gint64 end = g_get_monotonic_time() + 1300 * 1000;  // the clock starts after a second
  while (g_get_monotonic_time() < end) {
    ui_test_pump();
    g_usleep(10 * 1000);
  }
}

TEST_F(UiScreens, MainWindowWithAStationTuned) {
  ui_test_connect();
  connect_button(TRUE);
  ui_demo_play(SHARED_DIR "/rds/streams/uk_c202_bbcr2_2015-09-27.rds");
  update_service(nullptr);
  settle();

  int width = gtk_widget_get_allocated_width(ui.window);
  int height = gtk_widget_get_allocated_height(ui.window);
  ASSERT_GT(width, 400);
  ASSERT_GT(height, 200);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(ui.window, cr);
  cairo_destroy(cr);

  const char* dir = getenv("TUVEX_SCREENSHOT_DIR");
  std::string path = std::string(dir ? dir : BUILD_DIR) + "/tuvex-main-" +
                     (dark() ? "dark" : "light") + ".png";
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(surface, path.c_str())) << path;

  // A drawn window has many colours: text, the graph, the meters.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::set<uint32_t> colours;
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2)
      colours.insert(*reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x));
  EXPECT_GT(colours.size(), 50u);
  cairo_surface_destroy(surface);

  EXPECT_EQ("89.700", text_of(ui.l_freq));
  EXPECT_EQ("C202", text_of(ui.l_pi));
}

}  // namespace
