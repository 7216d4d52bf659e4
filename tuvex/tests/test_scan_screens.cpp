// The scan window as a user sees it after a continuous CCIR scan with peak
// hold and marks, tuned to 93.4 MHz with the pointer there: saved as PNG for
// people to look at (scripts/screenshots.sh) and checked along the way. With
// TUVEX_SCREENSHOT_DEVICE naming a serial tuner (tuner-sim --serial), the
// scans come from it through the real reader thread; otherwise made-up passes
// are fed through the parser.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "conf.h"
#include "scan.h"
#include "support/screenshot.h"
#include "support/ui_fixture.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui-connect.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

class ScanScreens : public UiTest {
 protected:
  static void SetUpTestSuite() {
    have_window = ui_test_start([] { conf.interface.dark_theme = screenshot_dark(); });
  }
};

bool open_serial(const char* device) {
  int fd = screenshot_open_serial(device);
  if (fd < 0) return false;
  ui_test_live_tuner();
  tuner.thread = tuner_thread_new(TUNER_THREAD_SERIAL, fd);
  return true;
}

// A made-up pass over the CCIR band: stations on a few channels over noise.
std::string fake_pass(int pass) {
  std::string line = "U";
  for (int i = 0; i <= 205; i++) {
    int f = 87500 + 100 * i;
    double level = 8 + 3 * std::sin(i * 1.3 + pass);
    for (int station : {87500, 89700, 93400, 96500, 101100, 104600, 107900}) {
      double d = (f - station) / 100.0;
      level = std::max(level, 55 - 12 * d * d + 2 * std::sin(pass * 0.9 + station));
    }
    line += std::to_string(f) + "=" + std::to_string(level) + ",";
  }
  return line;
}

int passes = 0;
tuner_scan_t* last_seen = nullptr;

void count_passes() {
  if (scan.data && scan.data != last_seen) {
    passes++;
    last_seen = scan.data;
  }
}

TEST_F(ScanScreens, ContinuousScanWithPeakHoldAndMarks) {
  conf.scan.peak_hold = TRUE;
  conf.scan.continuous = TRUE;
  conf.scan.relative = FALSE;
  conf.scan.width = 1100;  // taller than the default, for a closer look
  conf.scan.height = 320;
  conf_uniq_int_list_clear(&conf.scan.marks);
  for (int m : {87500, 89700, 93400, 101100, 101200, 104600})
    conf_uniq_int_list_add(&conf.scan.marks, m);

  const char* device = getenv("TUVEX_SCREENSHOT_DEVICE");
  const bool live = device && *device;
  if (live) {
    ASSERT_TRUE(open_serial(device)) << device;
    ASSERT_TRUE(run_for(10000, [] { return tuner.ready != 0; })) << "the tuner never became ready";
    conf.interface.initial_freq = 93400;
    if (tuner.push_settings) tuner_push_settings();
    connect_button(TRUE);
    run_for(1500, [] { return false; });
  } else {
    ui_test_connect();
    ui_test_feed({"M0", "T93400"});
  }

  scan_dialog();
  run_for(500, [] { return false; });
  gtk_menu_item_activate(GTK_MENU_ITEM([] {
    GList* items = gtk_container_get_children(GTK_CONTAINER(scan.menu_presets));
    GtkWidget* ccir = GTK_WIDGET(g_list_nth_data(items, 1));
    g_list_free(items);
    return ccir;
  }()));
  gtk_button_clicked(GTK_BUTTON(scan.b_start));

  // Pass after pass the peak record only rises.
  passes = 0;
  last_seen = nullptr;
  std::vector<float> peak_before;
  for (int pass = 0; pass < 6; pass++) {
    if (!live) ui_test_feed(fake_pass(pass).c_str());
    ASSERT_TRUE(run_for(20000, [&] {
      count_passes();
      return passes > pass;
    })) << "no scan came back";
    ASSERT_EQ(206, scan.data->count);
    EXPECT_TRUE(scan.running);
    EXPECT_TRUE(scan.locked);
    if (scan.peak) {
      for (size_t i = 0; i < peak_before.size(); i++)
        EXPECT_GE(scan.peak->points[i].level, peak_before[i]);
      peak_before.assign(scan.peak->count, 0);
      for (int i = 0; i < scan.peak->count; i++) peak_before[i] = scan.peak->points[i].level;
    }
  }
  ASSERT_NE(nullptr, scan.peak) << "peak hold from the second pass on";

  // Stop: the scan under way comes in, then the first signal report ends it.
  gtk_button_clicked(GTK_BUTTON(scan.b_start));
  if (!live) ui_test_feed({fake_pass(7).c_str(), "Ss40.0,0,0"});
  EXPECT_TRUE(run_for(20000, [] { return !scan.running; })) << "Stop did not end the scan";
  EXPECT_FALSE(scan.locked);

  // The pointer on 93.4 MHz.
  scan.hover = (93400 - 87500) / 100;
  scan_force_redraw();
  run_for(700, [] { return false; });

  auto [width, height] = screenshot_size(scan.window);
  ASSERT_GE(width, 700);
  screenshot_t shot = screenshot_save(scan.window, width, height, BUILD_DIR, "tuvex-scan");
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, shot.status) << shot.path;
  EXPECT_GT(shot.colours, 100u);

  // The next-mark key steps from the tuned 93.4 to 101.1.
  tuner_set_reset_request();
  scan_try_next();
  if (live) {
    EXPECT_TRUE(run_for(3000, [] { return tuner_get_freq() == 101100; }));
  } else {
    std::vector<std::string> sent = ui_test_commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ("T101100", sent.back());
  }
}

}  // namespace
