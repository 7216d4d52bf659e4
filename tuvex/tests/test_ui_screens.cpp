// The main window as a user sees it with a station tuned: saved as PNG for
// people to look at (scripts/screenshots.sh), and checked for having drawn.
// With TUVEX_SCREENSHOT_DEVICE naming a serial tuner (tuner-sim --serial), the
// window is connected to it through the real reader thread, the local
// settings are pushed when it is ready and it runs for a while; otherwise a
// recorded station is fed through the parser.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "conf.h"
#include "support/capture.h"
#include "support/screenshot.h"
#include "support/ui_demo.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-connect.h"
#include "ui-tuner-set.h"
#include "ui-tuner-update.h"
#include "ui.h"

namespace {

class UiScreens : public UiTest {
 protected:
  static void SetUpTestSuite() {
    have_window = ui_test_start([] { conf.interface.dark_theme = screenshot_dark(); });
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

// Connects to a serial tuner as the connect flow does, and listens.
void live_session(const char* device, int seconds) {
  int fd = screenshot_open_serial(device);
  ASSERT_GE(fd, 0) << device;
  ui_test_live_tuner();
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
    const std::string capture = capture_path("uk_c202_bbcr2_2015-09-27.rds");
    if (capture.empty()) GTEST_SKIP() << captures_unset;
    ui_test_connect();
    connect_button(TRUE);
    ui_demo_play(capture.c_str());
    update_service(nullptr);
  }
  settle();

  auto [width, height] = screenshot_size(ui.window);
  ASSERT_GT(width, 400);
  ASSERT_GT(height, 200);
  screenshot_t shot = screenshot_save(ui.window, width, height, BUILD_DIR, "tuvex-main");
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, shot.status) << shot.path;
  // A drawn window has many colours: text, the graph, the meters.
  EXPECT_GT(shot.colours, 50u);

  if (device && *device) {
    EXPECT_EQ("101.100", text_of(ui.l_freq));
    EXPECT_EQ("6A04", text_of(ui.l_pi));
  } else {
    EXPECT_EQ("89.700", text_of(ui.l_freq));
    EXPECT_EQ("C202", text_of(ui.l_pi));
  }
}

}  // namespace
