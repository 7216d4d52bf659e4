// The main window as a user sees it with a station tuned: saved as PNG for
// people to look at (scripts/screenshots.sh), and checked for having drawn.
// With TUVEX_SCREENSHOT_DEVICE naming a serial tuner (tuner-sim --serial), the
// window is connected to it through the real reader thread, the local
// settings are pushed when it is ready and it runs for a while; otherwise a
// recorded station is fed through the parser.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "conf.h"
#include "support/ui_demo.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-tuner-set.h"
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

// Pumps the main loop for ms of real time, or until done() holds.
template <typename F>
bool run_for(int ms, F done) {
  gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) {
    if (done()) return true;
    gtk_main_iteration_do(FALSE);
    g_usleep(2000);
  }
  return done();
}

// Connects to a serial tuner as the connect flow does, and listens.
void live_session(const char* device, int seconds) {
  int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << device;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  tcsetattr(fd, TCSANOW, &t);
  tuner_set_clock = g_get_real_time;
  tuner_thread_serial_delay_us = 0;
  g_snprintf(ui.window_title, sizeof(ui.window_title), "%s / %s", "TUVEX", device);
  gtk_window_set_title(GTK_WINDOW(ui.window), ui.window_title);
  tuner.thread = tuner_thread_new(TUNER_THREAD_SERIAL, fd);
  ASSERT_TRUE(run_for(10000, [] { return tuner.ready != 0; })) << "the tuner never became ready";
  conf.interface.initial_freq = 101100;
  if (tuner.push_settings) tuner_push_settings();
  connect_button(TRUE);
  run_for(seconds * 1000, [] { return false; });
}

TEST_F(UiScreens, MainWindowWithAStationTuned) {
  const char* device = getenv("TUVEX_SCREENSHOT_DEVICE");
  if (device && *device) {
    const char* seconds = getenv("TUVEX_SCREENSHOT_SECONDS");
    live_session(device, seconds ? atoi(seconds) : 8);
  } else {
    ui_test_connect();
    connect_button(TRUE);
    ui_demo_play(SHARED_DIR "/rds/streams/uk_c202_bbcr2_2015-09-27.rds");
    update_service(nullptr);
  }
  settle();

  gtk_container_check_resize(GTK_CONTAINER(ui.window));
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

  if (device && *device) {
    EXPECT_EQ("101.100", text_of(ui.l_freq));
    EXPECT_EQ("6A04", text_of(ui.l_pi));
  } else {
    EXPECT_EQ("89.700", text_of(ui.l_freq));
    EXPECT_EQ("C202", text_of(ui.l_pi));
  }
}

}  // namespace
