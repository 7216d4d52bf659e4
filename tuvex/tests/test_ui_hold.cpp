/*
 * Checks how the controls follow the tuner and how long a user's own choice is kept against its
 * reports. A report is fed in, update_service is called by hand in place of its timer, and the
 * widget is compared with the expected value. Time is a test clock moved by ui_test_advance_ms, so
 * no test really waits. ui_test_commands returns the commands sent since its last call and empties
 * the list, which is how the tests prove that mirroring sends nothing back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-controls.h"
#include "ui-tuner-set.h"
#include "ui-tuner-update.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

int active(GtkWidget* combo) { return gtk_combo_box_get_active(GTK_COMBO_BOX(combo)); }
int scale(GtkWidget* button) {
  // Rounded, since the widget holds a double and a plain cast would turn 39.999 into 39.
  return static_cast<int>(std::lround(gtk_scale_button_get_value(GTK_SCALE_BUTTON(button))));
}
bool on(GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }

// A control, the tuner's report of one value and the user's choice of another.
struct control_case {
  const char* name;
  const char* report;
  std::function<void()> user;
  const char* command;
  std::function<int()> value;
  int reported, chosen;
};

std::vector<control_case> controls() {
  // The reported and the chosen value must differ, or a hold could not be told from following.
  // Bandwidth compares rows, not codes: F29 is row 13 and row 0 sends F15. Gain packs two boxes
  // into one number, RF as tens and IF as ones; the rotator counts clockwise as 1 and
  // counter-clockwise as 2.
  return {
      {"agc", "A1", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_agc), 3); }, "A3",
       [] { return active(ui.c_agc); }, 1, 3},
      {"de-emphasis", "D1", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_deemph), 2); }, "D2",
       [] { return active(ui.c_deemph); }, 1, 2},
      {"antenna", "Z1", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 2); }, "Z2",
       [] { return active(ui.c_ant); }, 1, 2},
      {"bandwidth", "F29", [] { gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), 0); }, "F15",
       [] { return active(ui.c_bw); }, 13, 0},
      {"volume", "Y40", [] { gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_volume), 80); },
       "Y80", [] { return scale(ui.b_volume); }, 40, 80},
      {"squelch", "Q10", [] { gtk_scale_button_set_value(GTK_SCALE_BUTTON(ui.b_squelch), 30); },
       "Q30", [] { return scale(ui.b_squelch); }, 10, 30},
      {"gain", "G10",
       [] {
         gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_if), TRUE);
         tuner_set_gain();
       },
       "G11", [] { return on(ui.x_rf) * 10 + on(ui.x_if); }, 10, 11},
      {"alignment", "V20", [] { gtk_adjustment_set_value(ui.adj_align, 50); }, "V50",
       [] { return static_cast<int>(std::lround(gtk_adjustment_get_value(ui.adj_align))); }, 20,
       50},
      {"rotator", "C0", [] { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_cw), TRUE); },
       "C1", [] { return on(ui.b_cw) * 1 + on(ui.b_ccw) * 2; }, 0, 1},
  };
}

class UiHold : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    // Row 2 of the antenna list has to be visible for the user's choice of Z2.
    conf.antenna.count = 4;
    ui_test_connect();
  }
};

TEST_F(UiHold, UserChangeIsKeptForTwoSeconds) {
  for (auto& c : controls()) {
    ui_test_feed(c.report);
    update_service(nullptr);
    EXPECT_EQ(c.reported, c.value()) << c.name << " follows the tuner";
    EXPECT_EQ(Lines{}, ui_test_commands()) << c.name << ": mirroring sends nothing back";

    c.user();
    EXPECT_EQ(Lines{c.command}, ui_test_commands()) << c.name << ": one command";
    ui_test_advance_ms(1000);
    update_service(nullptr);
    EXPECT_EQ(c.chosen, c.value()) << c.name << " held after 1 s";
    ui_test_advance_ms(1000);
    update_service(nullptr);
    EXPECT_EQ(c.chosen, c.value()) << c.name << " held at 2000 ms";
    // The limit is exclusive: at 2000 ms the choice still holds, at 2001 ms it is given up. The
    // tuner never confirmed it, so its old report wins.
    ui_test_advance_ms(1);
    update_service(nullptr);
    EXPECT_EQ(c.reported, c.value()) << c.name << " back to the tuner's value";
    EXPECT_EQ(Lines{}, ui_test_commands()) << c.name << ": snapping back sends nothing";
  }
}

TEST_F(UiHold, EchoedValueIsNotChangedBack) {
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_agc), 0);
  // Discards the command sent by the user's choice, so that the last check sees only what comes
  // after the echo.
  ui_test_commands();
  ui_test_feed("A0");
  update_service(nullptr);
  EXPECT_EQ(0, active(ui.c_agc));
  ui_test_advance_ms(5000);
  update_service(nullptr);
  EXPECT_EQ(0, active(ui.c_agc));
  EXPECT_EQ(Lines{}, ui_test_commands());
}

TEST_F(UiHold, NothingIsMirroredWhileDisconnected) {
  ui_test_feed("A1");
  update_service(nullptr);
  ASSERT_EQ(1, active(ui.c_agc));
  ui_test_disconnect();
  ui_test_feed("A3");
  update_service(nullptr);
  EXPECT_EQ(1, active(ui.c_agc));
}

TEST_F(UiHold, RotatorFollowsTheTunerBothWays) {
  ui_test_feed("C2");
  update_service(nullptr);
  EXPECT_FALSE(on(ui.b_cw));
  EXPECT_TRUE(on(ui.b_ccw));
  // The waiting state -1 presses the same button as 1, and the other one has to be released with
  // it.
  ui_test_feed("C-1");
  update_service(nullptr);
  EXPECT_TRUE(on(ui.b_cw));
  EXPECT_FALSE(on(ui.b_ccw));
  EXPECT_EQ(Lines{}, ui_test_commands());
}

TEST_F(UiHold, RdsIsClearedAfterTheResetTimeout) {
  conf.rds.reset = TRUE;
  conf.rds.reset_timeout = 60;
  ui_test_feed({"T87500", "P1234"});
  // The age of the PI is measured from here on the test clock; after exactly 60 s it stays, one
  // millisecond later it is cleared.
  tuner.pi_time = tuner_set_now_us();
  ui_test_advance_ms(60000);
  update_service(nullptr);
  EXPECT_EQ("1234", text_of(ui.l_pi));
  ui_test_advance_ms(1);
  update_service(nullptr);
  EXPECT_EQ(-1, tuner.pi);
  EXPECT_EQ(" ", text_of(ui.l_pi));
  conf.rds.reset = FALSE;
}

}  // namespace

namespace {

// Takes the place of GLib's default handler, so that a message is counted through the user data
// pointer and not printed.
void count_message(const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
  ++*static_cast<int*>(count);
}

}  // namespace

TEST_F(UiHold, ValuesNoListCanShowSelectNothing) {
  // With two antennas only rows 0 and 1 can be shown, which makes Z2 a value without a row.
  conf.antenna.count = 2;
  ui_antenna_update();
  struct {
    GtkWidget** combo;
    const char *good, *bad;
    int good_row;
  } cases[] = {
      {&ui.c_agc, "A2", "A-5", 2},    {&ui.c_agc, "A2", "A4", 2},
      {&ui.c_deemph, "D1", "D-2", 1}, {&ui.c_deemph, "D1", "D3", 1},
      {&ui.c_ant, "Z1", "Z-7", 1},    {&ui.c_ant, "Z1", "Z2", 1},  // a hidden antenna
      {&ui.c_bw, "F29", "F99", 13},   {&ui.c_bw, "F29", "F-1000000", 13},
  };
  int messages = 0;
  guint handler = g_log_set_handler(
      "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), count_message, &messages);
  for (auto c : cases) {
    // A valid row is selected first, so that -1 must come from the bad value. Passing an index
    // outside the list on to GTK could raise a message, hence the count.
    ui_test_feed(c.good);
    update_service(nullptr);
    ASSERT_EQ(c.good_row, active(*c.combo)) << c.good;
    ui_test_feed(c.bad);
    update_service(nullptr);
    EXPECT_EQ(-1, active(*c.combo)) << c.bad << ": no selection";
    EXPECT_EQ(0, messages) << c.bad;
    EXPECT_EQ(Lines{}, ui_test_commands()) << c.bad;
  }
  g_log_remove_handler("Gtk", handler);
  conf.antenna.count = 4;
  ui_antenna_update();
}
