/*
 * Drives the main window's controls and checks two things: what the widgets show and which command
 * strings go out to the tuner. Reports are fed in as tuner lines, controls are pressed or their
 * handlers called, and ui_test_commands() then hands over what was sent since its previous call,
 * so its position in a test matters. The window state and the global conf outlive a single test,
 * so tests that change them put values back at their end. The screenshot tests look at the file
 * written, the status text and the messages raised instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-controls.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

// Reads the combo box through its model: column 0 is the row's text, column 1 whether it can be
// chosen. gtk_tree_model_get returns a copy of the string, hence the g_free for each row.
std::vector<std::pair<std::string, bool>> bandwidth_rows() {
  std::vector<std::pair<std::string, bool>> rows;
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(ui.c_bw));
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    char* text = nullptr;
    gboolean sensitive = FALSE;
    gtk_tree_model_get(model, &iter, 0, &text, 1, &sensitive, -1);
    rows.emplace_back(text ? text : "", sensitive);
    g_free(text);
  }
  return rows;
}

bool on(GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }

class UiControls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns from that function alone, so this one
    // has to stop by itself before it touches widgets.
    if (!have_window) return;
    ui_test_connect();
    ui_test_feed({"M0", "T87500"});
    // Forgets any frequency asked for earlier, so tuning steps start from the reported 87500. The
    // call after it empties the command list, so a test sees nothing left over from the setup.
    tuner_set_reset_request();
    ui_test_commands();
  }
};

TEST_F(UiControls, BandwidthListPerMode) {
  auto fm = bandwidth_rows();
  ASSERT_EQ(30u, fm.size());
  EXPECT_EQ(std::make_pair(std::string("309 kHz"), true), fm[0]);
  EXPECT_EQ(std::make_pair(std::string("9 kHz"), true), fm[28]);
  EXPECT_EQ(std::make_pair(std::string("auto"), true), fm[29]);

  ui_test_feed("M1");
  auto am = bandwidth_rows();
  ASSERT_EQ(30u, am.size());
  EXPECT_EQ(std::make_pair(std::string("38.6kHz"), true), am[0]);
  EXPECT_EQ(std::make_pair(std::string("9.1 kHz"), true), am[16]) << "a space below 10 kHz";
  EXPECT_EQ(std::make_pair(std::string("default"), false), am[29]) << "greyed in AM";
  EXPECT_EQ(Lines{}, ui_test_commands()) << "refilling the list sends no bandwidth";

  // FALSE leaves out the closing "auto" or "default" row: 30 rows become 29, which is also the
  // number returned.
  EXPECT_EQ(29, ui_bandwidth_fill(ui.c_bw, FALSE));
  EXPECT_EQ(29u, bandwidth_rows().size());
  ui_test_feed("M0");
}

TEST_F(UiControls, StepButtonsTuneByTheirStep) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(ui.box_tune));
  // The index depends on the packing order of the box, so the label is checked before the button
  // is used. g_list_free releases just the list; the buttons stay with the box.
  GtkWidget* fifty = GTK_WIDGET(g_list_nth_data(children, 6));
  g_list_free(children);
  ASSERT_STREQ("50", gtk_button_get_label(GTK_BUTTON(fifty)));
  ui_test_press(fifty, 1);
  EXPECT_EQ(Lines{"T87550"}, ui_test_commands());
  // The tuner never reports 87550 here. With the request dropped, the right click counts from
  // 87500 again and gives 87450; otherwise it would step down from the pending 87550.
  tuner_set_reset_request();
  ui_test_press(fifty, 3);
  EXPECT_EQ(Lines{"T87450"}, ui_test_commands());
  tuner_set_reset_request();
  ui_test_press(fifty, 1, GDK_2BUTTON_PRESS);
  EXPECT_EQ(Lines{}, ui_test_commands()) << "only single presses";

  GdkEvent* scroll = gdk_event_new(GDK_SCROLL);
  scroll->scroll.direction = GDK_SCROLL_DOWN;
  // The handler is called directly, with the step as its user data. Scrolling down subtracts it:
  // 87500 - 50 = 87450.
  tune_ui_step_scroll(fifty, &scroll->scroll, GINT_TO_POINTER(50));
  EXPECT_EQ(Lines{"T87450"}, ui_test_commands());
  gdk_event_free(scroll);
}

TEST_F(UiControls, GainPresses) {
  struct {
    bool rf, ifg;
    GtkWidget** pressed;
    guint button;
    bool rf_after, if_after;
    const char* sent;
  } cases[] = {
      {false, true, &ui.x_rf, 3, true, false, "G10"},  // right click swaps both
      {false, false, &ui.x_if, 1, false, true, "G01"},
      {true, true, &ui.x_rf, 1, false, true, "G01"},
  };
  for (auto c : cases) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_rf), c.rf);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_if), c.ifg);
    EXPECT_TRUE(ui_test_press(*c.pressed, c.button));
    EXPECT_EQ(c.rf_after, on(ui.x_rf));
    EXPECT_EQ(c.if_after, on(ui.x_if));
    // The digits are RF, then IF: "G10" is RF on and IF off. An exact match also shows that
    // setting the start state above sends nothing, as those commands would be in the list too.
    EXPECT_EQ(Lines{c.sent}, ui_test_commands());
  }
}

TEST_F(UiControls, BandAndStereoIndicatorClicks) {
  ui_test_press(ui.event_band, 1);
  EXPECT_EQ(Lines{"M1"}, ui_test_commands());
  ui_test_press(ui.event_st, 3);
  EXPECT_EQ(Lines{"B1"}, ui_test_commands());
  // The click on the band sent M1, but the tuner has not reported it, so the mode is still FM and
  // the test is allowed. It is refused once M1 is fed back.
  ui_test_press(ui.event_st, 1);
  EXPECT_EQ(Lines{"N"}, ui_test_commands()) << "stereo test in FM";
  ui_test_feed("M1");
  ui_test_press(ui.event_st, 1);
  EXPECT_EQ(Lines{}, ui_test_commands()) << "no stereo test in AM";
  ui_test_feed("M0");
}

TEST_F(UiControls, AfRowTunesItsFrequency) {
  ui_test_feed("P1234");
  // The third block carries two AF codes, each counting 100 kHz steps above 87.5 MHz: 0x0B is 11,
  // so 88.6, and 0x01 is 87.6. They arrive high first, so row 1 being 88.6 depends on the sorting.
  ui_test_group(0x1234, 0x0000, 0x0B01, 0x2020);
  GtkTreePath* path = gtk_tree_path_new_from_indices(1, -1);
  tune_ui_af_treeview(GTK_TREE_VIEW(ui.af_view), path, nullptr, nullptr);
  gtk_tree_path_free(path);
  EXPECT_EQ(Lines{"T88600"}, ui_test_commands()) << "rows sorted: 87.6, 88.6";
}

TEST_F(UiControls, AntennaByFrequencyRange) {
  conf.antenna.auto_switch = TRUE;
  conf.antenna.count = 2;
  conf.antenna.ant_start[0] = 0, conf.antenna.ant_stop[0] = 1000;
  conf.antenna.ant_start[1] = 87500, conf.antenna.ant_stop[1] = 108000;
  conf.antenna.ant_start[2] = 1400, conf.antenna.ant_stop[2] = 1600;  // beyond the count
  ui_antenna_update();
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 1);
  struct {
    int freq, antenna;
  } cases[] = {
      {95000, 1}, {500, 0},   {0, 0},      {1000, 0},   {1001, 1},
      {1500, 1},  {87500, 1}, {108000, 1}, {108001, 1}, {-5, 1},
  };
  // Both ends of a range belong to it: 1000 gives antenna 0, while 1001 falls in a gap and keeps
  // the current antenna 1. 1500 would match the third range, but the count of 2 excludes it.
  for (auto c : cases) EXPECT_EQ(c.antenna, ui_antenna_id(c.freq)) << c.freq;
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 0);
  EXPECT_EQ(0, ui_antenna_id(1500)) << "no range: the current antenna";
  EXPECT_EQ(0, ui_antenna_id(108001));

  conf.antenna.auto_switch = FALSE;
  EXPECT_EQ(0, ui_antenna_id(95000)) << "switching off";
  conf.antenna.auto_switch = TRUE;
  conf.antenna.count = 0;
  EXPECT_EQ(0, ui_antenna_id(95000)) << "no antennas counted";
  // Drops whatever the selections above sent, so that the Z1 below can come only from
  // ui_antenna_switch.
  ui_test_commands();

  conf.antenna.count = 2;
  EXPECT_EQ(1, ui_antenna_switch(95000));
  EXPECT_EQ(1, gtk_combo_box_get_active(GTK_COMBO_BOX(ui.c_ant)));
  EXPECT_EQ(Lines{"Z1"}, ui_test_commands());
  EXPECT_EQ(1, ui_antenna_switch(99000));
  EXPECT_EQ(Lines{}, ui_test_commands()) << "already there";

  conf.antenna.auto_switch = FALSE;
  conf.antenna.count = 4;
  ui_antenna_update();
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 0);
}

TEST_F(UiControls, AntennaListShowsTheCountedNames) {
  gchar** names = conf.antenna.ant_name;
  const gchar* mine[] = {"Yagi", "Dipole", "Loop", "Wire", nullptr};
  // The list needs its closing nullptr, where g_strdupv stops. conf holds this copy for the length
  // of the test; it is freed at the end and the saved pointer put back.
  conf.antenna.ant_name = g_strdupv(const_cast<gchar**>(mine));
  struct {
    int count;
    std::vector<std::string> shown;
    bool selector;
  } cases[] = {
      {3, {"Yagi", "Dipole", "Loop"}, true},
      {4, {"Yagi", "Dipole", "Loop", "Wire"}, true},
      {1, {"Yagi"}, false},
  };
  for (const auto& c : cases) {
    conf.antenna.count = c.count;
    ui_antenna_update();
    std::vector<std::string> shown;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(ui.c_ant));
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
      char* name = nullptr;
      gtk_tree_model_get(model, &iter, 0, &name, -1);
      shown.emplace_back(name ? name : "");
      g_free(name);
    }
    EXPECT_EQ(c.shown, shown) << c.count;
    EXPECT_EQ(c.selector, gtk_widget_get_visible(ui.c_ant)) << c.count;
    // The de-emphasis label and the antenna selector take turns: with one antenna there is nothing
    // to select, and the label shows.
    EXPECT_EQ(!c.selector, gtk_widget_get_visible(ui.l_deemph)) << c.count;
  }
  g_strfreev(conf.antenna.ant_name);
  conf.antenna.ant_name = names;
  conf.antenna.count = 4;
  ui_antenna_update();
}

TEST_F(UiControls, ScreenshotWithoutPiIsNamedByTimeAndFrequency) {
  ui_test_screen_dir dir;
  conf.interface.screen_clipboard = FALSE;
  ui_screenshot();
  std::string name = dir.first_file();
  ASSERT_NE("", name);
  // The name is date, time and frequency in kHz, here the 87500 fed in SetUp. No PI was fed in
  // this test, so no further part may appear.
  EXPECT_TRUE(g_regex_match_simple("^\\d{8}-\\d{6}-87500\\.png$", name.c_str(),
                                   GRegexCompileFlags(0), GRegexMatchFlags(0)))
      << name;
  // The status bar says where it went.
  EXPECT_EQ("Screenshot saved: " + dir.path() + "/" + name,
            gtk_label_get_text(GTK_LABEL(ui.l_clock)));
}

// The file holds the whole window at its size, readable as PNG.
TEST_F(UiControls, ScreenshotHoldsTheWindow) {
  ui_test_screen_dir dir;
  conf.interface.screen_clipboard = FALSE;
  ui_screenshot();
  std::string name = dir.first_file();
  ASSERT_NE("", name);
  cairo_surface_t* png = cairo_image_surface_create_from_png((dir.path() + "/" + name).c_str());
  // Cairo returns a surface even when reading fails, with the error in its status, so this comes
  // before the sizes are compared.
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(png));
  EXPECT_EQ(gtk_widget_get_allocated_width(ui.window), cairo_image_surface_get_width(png));
  EXPECT_EQ(gtk_widget_get_allocated_height(ui.window), cairo_image_surface_get_height(png));
  cairo_surface_destroy(png);
  EXPECT_TRUE(ui_test_messages().empty());
}

TEST_F(UiControls, FailedScreenshotIsReported) {
  conf_update_string_const(&conf.logs.screen_dir, "/nonexistent/tuvex");
  conf.interface.screen_clipboard = FALSE;
  ui_screenshot();
  ASSERT_EQ(1u, ui_test_messages().size());
  EXPECT_EQ(GTK_MESSAGE_ERROR, ui_test_messages()[0].type);
  EXPECT_EQ("Screenshot", ui_test_messages()[0].title);
  // Position 0 means the text starts this way. The rest is left open because the file name after
  // the folder contains the time.
  EXPECT_EQ(
      0u, ui_test_messages()[0].text.find("Unable to save a screenshot to:\n/nonexistent/tuvex/"));
  conf_update_string_const(&conf.logs.screen_dir, "");
}

}  // namespace
