/*
 * Plays key presses, clicks and scroll events into the main window and checks what comes of them:
 * command lines to the tuner, the frequency entry, buttons and combos, the clipboard and the
 * title. A test sets a known state with at() or ui_test_feed(), sends its input and reads the
 * outgoing lines with ui_test_commands(), which also empties the list. No report answers the
 * commands, so a requested frequency stays pending until tuner_set_reset_request() drops it and
 * the next step counts from the reported one again. The window and conf outlive a single test, so
 * changes carry over unless put back.
 */
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "conf.h"
#include "rds-details.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-controls.h"
#include "ui-input.h"
#include "ui-tuner-set.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

// A key pressed in the main window, delivered as the toolkit delivers it:
// what the handler leaves goes on to the focused widget.
gboolean press(guint keyval, guint state = 0) {
  // The event is only lent to gtk_widget_event() and has to be freed here afterwards. The result
  // is TRUE when a handler stopped the event, which the tests read as "the key was used or
  // swallowed".
  GdkEvent* event = ui_test_key_event(ui.window, GDK_KEY_PRESS, keyval, state);
  gboolean handled = gtk_widget_event(ui.window, event);
  gdk_event_free(event);
  return handled;
}

// The other half of a key stroke. Rotation keys act on it, and Space on a focused button completes
// the click when the key is let go, so tests of those need it after press().
gboolean release(guint keyval, guint state = 0) {
  GdkEvent* event = ui_test_key_event(ui.window, GDK_KEY_RELEASE, keyval, state);
  gboolean handled = gtk_widget_event(ui.window, event);
  gdk_event_free(event);
  return handled;
}

// Sends one press for each character, with no release, and ignores whether it was taken, so a
// string may contain keys the window refuses. The cast keeps a char above 127 from turning into a
// huge code when plain char is signed.
void type(const char* keys) {
  for (const char* k = keys; *k; k++) press(gdk_unicode_to_keyval(static_cast<guchar>(*k)));
}

// Returns a copy, because the text GTK hands out belongs to the entry and changes with the next
// key.
std::string entry() { return gtk_entry_get_text(GTK_ENTRY(ui.e_freq)); }

bool on(GtkWidget* toggle) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)); }

int active(GtkWidget* combo) { return gtk_combo_box_get_active(GTK_COMBO_BOX(combo)); }

// Puts a marker on the clipboard instead of emptying it, so that a test can tell "nothing was
// copied" from "an empty text was copied". The -1 lets GTK measure the string itself.
void clear_clipboard() {
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gtk_widget_get_display(ui.window), GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, "(nothing)", -1);
}

// PS "RADIO 1 " in groups 0A, twice over.
void send_ps() {
  // Two characters go into a group and seg, in the low two bits of the second block, says which
  // pair it is. Segment 1 takes ps[2] and ps[3], "DI", and packs them high byte first as 0x4449.
  // The string must therefore be exactly eight characters long, padded with spaces.
  const char* ps = "RADIO 1 ";
  for (int round = 0; round < 2; round++)
    for (unsigned seg = 0; seg < 4; seg++)
      ui_test_group(0x1234, 0x0008 | seg, 0xE0CD,
                    static_cast<unsigned>(ps[2 * seg]) << 8 |
                        static_cast<unsigned>(ps[2 * seg + 1]));
}

// Waiting for the text runs the main loop until the clipboard answers, so other pending sources
// may run here too. The returned string is the caller's to free; null, meaning no text there,
// comes back as an empty string.
std::string clipboard_text() {
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gtk_widget_get_display(ui.window), GDK_SELECTION_CLIPBOARD);
  char* text = gtk_clipboard_wait_for_text(clipboard);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// Starts its tests from the same state: connected, 87500 kHz reported, 5 kHz fine steps, two
// antennas without automatic switching, an empty entry and no commands waiting. Tests may rebind
// keys freely, since the whole keyboard section is saved before and restored after.
class UiInput : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A return or skip inside the base SetUp() ends only that function, so the flag has to be
    // asked again before the widgets are touched.
    if (!have_window) return;
    saved_keyboard = conf.keyboard;
    ui_test_connect();
    conf.interface.fm_10k_steps = FALSE;
    conf.antenna.auto_switch = FALSE;
    conf.antenna.count = 2;
    gtk_entry_set_text(GTK_ENTRY(ui.e_freq), "");
    // Comes last because at() also throws away the commands that connecting and the settings above
    // may have caused.
    at("T87500");
  }
  // Undoes what a test may leave behind, even one that ended early at an ASSERT. Rotation started
  // with Shift goes on after the key is released, so both toggles are switched off here, before
  // the base class ends the link.
  void TearDown() override {
    if (have_window) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_cw), FALSE);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_ccw), FALSE);
      gtk_entry_set_text(GTK_ENTRY(ui.e_freq), "");
      conf.keyboard = saved_keyboard;
      conf.antenna.count = 4;
    }
    UiTest::TearDown();
  }
  // The tuner reports a line; commands so far and the pending request are forgotten.
  static void at(const char* line) {
    // The list is emptied last, so that lines sent as a reaction to the report are dropped as well
    // and the next ui_test_commands() holds just the answer to the test's own input.
    ui_test_feed(line);
    tuner_set_reset_request();
    ui_test_commands();
  }
  // Filled only when there is a window, and read back in TearDown() under the same condition.
  decltype(conf.keyboard) saved_keyboard;
};

// The step depends on the side of 1900 kHz where tuning starts: 1 kHz below, 5 or 10 kHz above. At
// exactly 1900 the direction decides, so Up gives 1905 and Down gives 1899. A step from above is
// not cut short at the edge: 1901 goes down to 1896, or to 1891 with 10 kHz steps.
TEST_F(UiInput, FineTuningAroundTheBandEdge) {
  struct {
    const char* at;
    bool fm_10k;
    guint key;
    const char* sent;
  } cases[] = {
      {"T1899", false, GDK_KEY_Up, "T1900"},   {"T1900", false, GDK_KEY_Up, "T1905"},
      {"T1900", true, GDK_KEY_Up, "T1910"},    {"T1901", false, GDK_KEY_Up, "T1906"},
      {"T1899", false, GDK_KEY_Down, "T1898"}, {"T1900", false, GDK_KEY_Down, "T1899"},
      {"T1900", true, GDK_KEY_Down, "T1899"},  {"T1901", false, GDK_KEY_Down, "T1896"},
      {"T1901", true, GDK_KEY_Down, "T1891"},  {"T87500", true, GDK_KEY_Up, "T87510"},
  };
  for (auto c : cases) {
    conf.interface.fm_10k_steps = c.fm_10k;
    at(c.at);
    EXPECT_TRUE(press(c.key));
    EXPECT_EQ(Lines{c.sent}, ui_test_commands()) << c.at << (c.fm_10k ? " 10 kHz" : " 5 kHz");
  }
}

// Presses the default keys one after another, each from 90000 kHz, antenna row 0 and bandwidth row
// 29. An empty list means that the key is used but sends nothing. Because the rows share one
// window, the end of the loop has to bring back whatever a key changed.
TEST_F(UiInput, DefaultBindingsDoTheirActions) {
  // SetUp() reported 87500 before this, so 87500 becomes the previous frequency, the one the two B
  // rows expect to be sent.
  ui_test_feed("T90000");  // a frequency to go back to
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), 29);
  ui_test_commands();
  struct {
    guint key;
    guint state;
    Lines sent;
  } cases[] = {
      {GDK_KEY_Left, 0, {"T89900"}},
      {GDK_KEY_Right, 0, {"T90100"}},
      {GDK_KEY_Up, 0, {"T90005"}},
      {GDK_KEY_Down, 0, {"T89995"}},
      {GDK_KEY_Page_Down, 0, {"T89000"}},
      {GDK_KEY_Page_Up, 0, {"T91000"}},
      {GDK_KEY_b, 0, {"T87500"}},  // lower case works as the binding B
      {GDK_KEY_B, GDK_SHIFT_MASK, {"T87500"}},
      {GDK_KEY_r, 0, {"T90000"}},
      {GDK_KEY_Home, 0, {"C1"}},
      {GDK_KEY_End, 0, {"C2"}},
      {GDK_KEY_Delete, 0, {"Z1"}},
      {GDK_KEY_m, 0, {"B1"}},
      {GDK_KEY_f, 0, {"M1"}},
      {GDK_KEY_bracketright, 0, {"F31"}},            // from auto to the narrowest filter
      {GDK_KEY_bracketleft, 0, {}},                  // auto is already the narrowest end
      {GDK_KEY_Left, GDK_CONTROL_MASK, {"T89900"}},  // a binding comes before Ctrl
      {GDK_KEY_q, 0, {}},
      {GDK_KEY_less, GDK_SHIFT_MASK, {}},
      {GDK_KEY_greater, GDK_SHIFT_MASK, {}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(press(c.key, c.state)) << gdk_keyval_name(c.key);
    EXPECT_EQ(c.sent, ui_test_commands()) << gdk_keyval_name(c.key);
    EXPECT_EQ("", entry()) << gdk_keyval_name(c.key) << " reached the entry";
    // Home and End turn the rotator while held, so without the release it would still be turning
    // in the next row. The stop command this causes is dropped by the next line.
    release(c.key, c.state);
    ui_test_commands();
    tuner_set_reset_request();
    // Delete moved the antenna and the bracket keys may have moved the bandwidth. Choosing the old
    // rows again can send commands of its own, hence one more emptying of the list afterwards.
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 0);
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), 29);
    ui_test_commands();
  }
}

// An action has one key, so giving tune_up to K takes it away from Right. The binding holds the
// capital letter and the press sends the small one, which must match all the same.
TEST_F(UiInput, RebindingMovesTheAction) {
  conf.keyboard.tune_up = GDK_KEY_K;
  EXPECT_TRUE(press(GDK_KEY_k));
  EXPECT_EQ(Lines{"T87600"}, ui_test_commands());
  tuner_set_reset_request();
  EXPECT_TRUE(press(GDK_KEY_Right)) << "swallowed: no longer a binding, and not for the entry";
  EXPECT_EQ(Lines{}, ui_test_commands());
}

// The widget that has the focus inside the window, or null. GTK keeps this per window, so the
// answer does not depend on the window being the active one on the display.
GtkWidget* focus() { return gtk_window_get_focus(GTK_WINDOW(ui.window)); }

// Tab walks the controls from the entry (the window starts there) and back;
// a control reached so takes Space; a digit brings the focus back to the
// entry; a binding of Tab wins over the walk.
TEST_F(UiInput, TabMovesThroughTheControls) {
  // Set explicitly, since an earlier test can have left the focus on another control.
  gtk_window_set_focus(GTK_WINDOW(ui.window), ui.e_freq);
  press(GDK_KEY_Tab);
  EXPECT_EQ(focus(), ui.b_tune_reset) << "the control after the entry";
  press(GDK_KEY_Tab);
  // Has to stop the test on failure, because the next line casts the focused widget to a button.
  ASSERT_TRUE(GTK_IS_BUTTON(focus()));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(focus())), "5");
  press(GDK_KEY_space);
  release(GDK_KEY_space);
  EXPECT_EQ(Lines{"T87505"}, ui_test_commands()) << "Space on a step button";
  tuner_set_reset_request();
  // Shift+Tab arrives with a key value of its own, ISO_Left_Tab, not as Tab with a modifier. Two
  // of them undo the two Tabs above.
  press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(focus(), ui.e_freq) << "Shift+Tab goes back";

  // Far enough to reach the tool buttons of the next rows.
  bool reached_settings = false;
  // The limit of 40 only ends the loop if the settings button cannot be reached; the number of
  // controls in between does not matter to the test.
  for (int i = 0; i < 40 && !reached_settings; i++) {
    press(GDK_KEY_Tab);
    reached_settings = focus() == ui.b_settings;
  }
  EXPECT_TRUE(reached_settings);
  type("9");
  EXPECT_EQ(focus(), ui.e_freq);
  EXPECT_EQ(entry(), "9");

  // The 9 typed before is still in the entry, but without Return it is not tuned: the bound Tab
  // counts from the reported 87500 and sends T87600.
  conf.keyboard.tune_up = GDK_KEY_Tab;
  EXPECT_TRUE(press(GDK_KEY_Tab));
  EXPECT_EQ(Lines{"T87600"}, ui_test_commands());
  EXPECT_EQ(focus(), ui.e_freq) << "a bound Tab tunes and stays";
}

// RF+ and IF+ reached with Tab toggle with Space and tell the tuner, as a
// click does.
TEST_F(UiInput, GainCheckButtonsTakeSpace) {
  // rf and ifg are the states before Space, which flips the one that button points to. The command
  // carries both states afterwards, RF first: with both on, flipping x_rf off gives G01.
  struct gain_case {
    GtkWidget** button;
    bool rf, ifg;
    const char* sent;
  };
  const gain_case cases[] = {{&ui.x_rf, false, false, "G10"},
                             {&ui.x_if, true, false, "G11"},
                             {&ui.x_rf, true, true, "G01"}};
  for (const auto& c : cases) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_rf), c.rf);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.x_if), c.ifg);
    // Setting the two toggles may itself tell the tuner, so those lines are dropped before the key
    // under test.
    ui_test_commands();
    gtk_window_set_focus(GTK_WINDOW(ui.window), *c.button);
    press(GDK_KEY_space);
    release(GDK_KEY_space);
    EXPECT_EQ(Lines{c.sent}, ui_test_commands()) << gtk_button_get_label(GTK_BUTTON(*c.button));
    tuner_set_reset_request();
  }
}

// The key toggles, so the test must start with the details closed, or the first press would close
// them. The second press sends the capital letter to show that both cases reach the same binding.
TEST_F(UiInput, DetailsKeyOpensAndClosesTheRdsDetails) {
  ASSERT_EQ(rds_details_window(), nullptr);
  EXPECT_TRUE(press(GDK_KEY_d));
  EXPECT_NE(rds_details_window(), nullptr);
  EXPECT_TRUE(press(GDK_KEY_D));
  EXPECT_EQ(rds_details_window(), nullptr);
  EXPECT_EQ(Lines{}, ui_test_commands());
}

// Compares with the mode found at the start and so does not depend on its default. The second
// press also puts the setting back for later tests.
TEST_F(UiInput, PsModeKeyTogglesTheDisplayMode) {
  const gboolean before = conf.rds.ps_progressive;
  EXPECT_TRUE(press(GDK_KEY_grave));
  EXPECT_NE(before, conf.rds.ps_progressive);
  press(GDK_KEY_grave);
  EXPECT_EQ(before, conf.rds.ps_progressive);
}

// The left bracket goes one row up in number, the right bracket one row down, and the backslash
// jumps to auto. Row numbers are not the numbers sent: row 0 is F15, row 1 is F14 and auto is F-1.
// In AM the last usable row is 28, so a key that would lead to row 29 leaves the row alone and
// sends nothing.
TEST_F(UiInput, BandwidthKeysStopAtTheEnds) {
  struct {
    const char* mode;
    int from;
    guint key;
    int to;  // row afterwards
    Lines sent;
  } cases[] = {
      {"M0", 29, GDK_KEY_bracketleft, 29, {}},  // auto is the last row in FM
      {"M0", 28, GDK_KEY_bracketleft, 29, {"F-1"}},
      {"M0", 0, GDK_KEY_bracketright, 0, {}},
      {"M0", 1, GDK_KEY_bracketright, 0, {"F15"}},
      {"M0", 0, GDK_KEY_bracketleft, 1, {"F14"}},
      {"M0", 5, GDK_KEY_backslash, 29, {"F-1"}},
      {"M1", 28, GDK_KEY_bracketleft, 28, {}},  // never onto the greyed default row
      {"M1", 27, GDK_KEY_bracketleft, 28, {"F31"}},
      {"M1", 1, GDK_KEY_bracketright, 0, {"F15"}},
      {"M1", 5, GDK_KEY_backslash, 5, {}},  // no auto in AM
  };
  for (const auto& c : cases) {
    // The mode is reported before the row is chosen, because it decides where the list ends.
    // Choosing the row sends a command too, which is dropped before the key is pressed.
    at(c.mode);
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_bw), c.from);
    ui_test_commands();
    EXPECT_TRUE(press(c.key));
    EXPECT_EQ(c.to, active(ui.c_bw))
        << c.mode << " from " << c.from << " " << gdk_keyval_name(c.key);
    EXPECT_EQ(c.sent, ui_test_commands()) << c.mode << " from " << c.from;
  }
  // The last rows of the table leave AM reported, and the tests after this one count on the FM
  // rows.
  at("M0");
}

// The next row is the current one plus one, back to 0 at the count: with 2 antennas row 1 goes to
// 0, with 4 row 3 does. A single antenna stays at row 0.
TEST_F(UiInput, SwitchAntennaCyclesThroughTheCount) {
  struct {
    int count, from, to;
  } cases[] = {{2, 0, 1}, {2, 1, 0}, {4, 2, 3}, {4, 3, 0}, {1, 0, 0}};
  for (auto c : cases) {
    conf.antenna.count = c.count;
    // Follows the change of the count and precedes the choice of a row, so that the row is chosen
    // in a combo that already fits the count.
    ui_antenna_update();
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), c.from);
    ui_test_commands();
    press(GDK_KEY_Delete);
    EXPECT_EQ(c.to, active(ui.c_ant)) << c.count << " antennas, from " << c.from;
  }
  conf.antenna.count = 4;
  ui_antenna_update();
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.c_ant), 0);
}

// Presets are counted from 0 and the keys from 1, so F3 is presets[2] and F12 is presets[11].
// Shift stores the current frequency and the bare key recalls it.
TEST_F(UiInput, PresetsStoreAndRecall) {
  const int f3 = conf.presets[2];
  at("T95000");
  EXPECT_TRUE(press(GDK_KEY_F3, GDK_SHIFT_MASK));
  EXPECT_EQ(95000, conf.presets[2]);
  EXPECT_EQ(Lines{}, ui_test_commands()) << "storing tunes nothing";
  EXPECT_EQ("Preset F3 has been stored.", text_of(ui.l_clock));
  // Moves away from 95000 first, so that the command that follows comes from the preset and not
  // from the frequency still tuned.
  at("T87500");
  EXPECT_TRUE(press(GDK_KEY_F3));
  EXPECT_EQ(Lines{"T95000"}, ui_test_commands());
  tuner_set_reset_request();
  EXPECT_TRUE(press(GDK_KEY_F12));
  EXPECT_EQ(Lines{"T" + std::to_string(conf.presets[11])}, ui_test_commands());
  conf.presets[2] = f3;
}

// Shift at either end, on the press or on the release, keeps the rotator turning. The release
// returns TRUE when it stopped the rotation and FALSE when it left it running. C1 and C2 start the
// two directions, C0 stops.
TEST_F(UiInput, RotationWithShiftKeepsRunning) {
  EXPECT_TRUE(press(GDK_KEY_Home));
  EXPECT_TRUE(on(ui.b_cw));
  EXPECT_TRUE(release(GDK_KEY_Home));
  EXPECT_FALSE(on(ui.b_cw)) << "without Shift only while held";
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the comma inside the braces.
  EXPECT_EQ((Lines{"C1", "C0"}), ui_test_commands());

  press(GDK_KEY_End, GDK_SHIFT_MASK);
  EXPECT_FALSE(release(GDK_KEY_End));
  EXPECT_TRUE(on(ui.b_ccw)) << "started with Shift: keeps turning";
  EXPECT_EQ(Lines{"C2"}, ui_test_commands());

  // Pressed while the other direction is still running from the step before, so it also shows that
  // starting one toggle releases the other.
  press(GDK_KEY_Home);
  EXPECT_FALSE(release(GDK_KEY_Home, GDK_SHIFT_MASK));
  EXPECT_TRUE(on(ui.b_cw)) << "released with Shift: keeps turning";
  EXPECT_FALSE(on(ui.b_ccw));
}

// Digit n chooses mode n - 1: Ctrl+3 gives 2 and Ctrl+1 gives 0. The title must follow at once,
// and the digit must not end up in the entry.
TEST_F(UiInput, CtrlDigitChoosesTheTitle) {
  conf.interface.title_tuner_info = TRUE;
  ui_test_feed("P1234");
  // Radiotext line 0 (group 2A): "NEWS".
  ui_test_group(0x1234, 0x2000, 0x4E45, 0x5753);
  // Kept to tell a restarted timer from one left alone: a new GLib source gets another id, and 0
  // would mean that none is running.
  const guint timeout = ui.title_timeout;
  EXPECT_TRUE(press(GDK_KEY_3, GDK_CONTROL_MASK));
  EXPECT_EQ(2, conf.interface.title_tuner_mode);
  EXPECT_EQ(0u, std::string(gtk_window_get_title(GTK_WINDOW(ui.window))).find("NEWS"))
      << "at once, not with the next second";
  EXPECT_NE(0u, ui.title_timeout) << "the title timer runs again";
  EXPECT_NE(timeout, ui.title_timeout);
  EXPECT_EQ("", entry());

  EXPECT_TRUE(press(GDK_KEY_x, GDK_CONTROL_MASK)) << "other Ctrl keys are swallowed";
  EXPECT_EQ(2, conf.interface.title_tuner_mode);
  press(GDK_KEY_1, GDK_CONTROL_MASK);
  EXPECT_EQ(0, conf.interface.title_tuner_mode);
  EXPECT_EQ("87.5", std::string(gtk_window_get_title(GTK_WINDOW(ui.window))));
  conf.interface.title_tuner_info = FALSE;
}

// Text in MHz goes out in kHz, so 87.5 becomes T87500. The point is added once the digits can't be
// a whole number of MHz in the band: 875 turns into 87.5, while 100 stays and gets its point with
// the fourth digit. 0.05, which is 50 kHz, tunes nothing, yet Return is still taken and clears the
// entry.
TEST_F(UiInput, TypedFrequencies) {
  struct {
    const char* typed;
    const char* shown;  // the entry before Return
    const char* sent;   // nullptr: nothing tuned
  } cases[] = {
      {"875", "87.5", "T87500"},  // the decimal point comes by itself
      {"1005", "100.5", "T100500"},     {"1001", "100.1", "T100100"}, {"100", "100", "T100000"},
      {"0.531", "0.531", "T531"},       {".999", ".999", "T999"},     {"9", "9", "T9000"},
      {"99.95", "99.95", "T99950"},     {"0.05", "0.05", nullptr},    {"", "", nullptr},
      {"87..5", "87.5", "T87500"},  // a second point is swallowed
      {"8a7x5", "87.5", "T87500"},  // letters never reach the entry
      {"95.1234", "95.1234", "T95123"},
  };
  for (auto c : cases) {
    type(c.typed);
    // Read before Return, which empties the entry whether or not it tunes.
    EXPECT_EQ(c.shown, entry()) << c.typed;
    EXPECT_TRUE(press(GDK_KEY_Return));
    EXPECT_EQ("", entry()) << c.typed;
    EXPECT_EQ(c.sent ? Lines{c.sent} : Lines{}, ui_test_commands()) << c.typed;
    tuner_set_reset_request();
  }
}

TEST_F(UiInput, KeypadAndBackSpaceInTheEntry) {
  for (guint key : {GDK_KEY_KP_8, GDK_KEY_KP_7, GDK_KEY_KP_5}) press(key);
  EXPECT_EQ("87.5", entry());
  // The first BackSpace removes the 5 and the second the point. The 9 that follows then brings the
  // point back, so it depends on the text present and not on the number of keys pressed.
  press(GDK_KEY_BackSpace);
  press(GDK_KEY_BackSpace);
  EXPECT_EQ("87", entry());
  press(GDK_KEY_KP_9);
  EXPECT_EQ("87.9", entry());
  EXPECT_TRUE(press(GDK_KEY_KP_Enter));
  EXPECT_EQ(Lines{"T87900"}, ui_test_commands());
}

// Calls keyboard_press() directly with a foreign widget and a non-null last argument, the way keys
// are passed on from another window. TRUE means the key was used up; FALSE leaves it to that
// window, as with digits and Return.
TEST_F(UiInput, KeysFromTheScanWindow) {
  GtkWidget* other = gtk_label_new(nullptr);
  // The label never gets a parent, so the test takes over its floating reference and drops it at
  // the end.
  g_object_ref_sink(other);
  auto forward = [other](guint keyval, guint state = 0) {
    GdkEvent* event = ui_test_key_event(ui.window, GDK_KEY_PRESS, keyval, state);
    gboolean used = keyboard_press(other, &event->key, GINT_TO_POINTER(1));
    gdk_event_free(event);
    return used;
  };
  EXPECT_TRUE(forward(GDK_KEY_Right));
  EXPECT_EQ(Lines{"T87600"}, ui_test_commands()) << "bindings work from there too";
  EXPECT_TRUE(forward(GDK_KEY_q));
  EXPECT_FALSE(forward(GDK_KEY_5)) << "digits stay in the scan window";
  EXPECT_FALSE(forward(GDK_KEY_Return));
  EXPECT_EQ("", entry());
  EXPECT_EQ(Lines{}, ui_test_commands());
  EXPECT_TRUE(forward(GDK_KEY_2, GDK_CONTROL_MASK));
  EXPECT_EQ(1, conf.interface.title_tuner_mode);
  conf.interface.title_tuner_mode = 0;
  g_object_unref(other);
}

// The file name is made of date, time, frequency in kHz and PI, so both have to be reported before
// the key. The picture in the file and the one on the clipboard are compared by size, not pixel by
// pixel.
TEST_F(UiInput, ScreenshotKeyNamesTheFileWithThePi) {
  ui_test_screen_dir dir;
  conf.interface.screen_clipboard = TRUE;
  ui_test_feed("P12AB");
  clear_clipboard();
  EXPECT_TRUE(press(GDK_KEY_s));
  std::string name = dir.first_file();
  ASSERT_NE("", name);
  EXPECT_TRUE(g_regex_match_simple("^\\d{8}-\\d{6}-87500-12AB\\.png$", name.c_str(),
                                   GRegexCompileFlags(0), GRegexMatchFlags(0)))
      << name;
  GdkPixbuf* saved = gdk_pixbuf_new_from_file((dir.path() + "/" + name).c_str(), nullptr);
  ASSERT_NE(nullptr, saved);
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gtk_widget_get_display(ui.window), GDK_SELECTION_CLIPBOARD);
  // Runs the main loop until the clipboard answers and returns a new reference, to be dropped
  // below like that of the loaded file.
  GdkPixbuf* copied = gtk_clipboard_wait_for_image(clipboard);
  ASSERT_NE(nullptr, copied) << "the same picture is on the clipboard";
  EXPECT_EQ(gdk_pixbuf_get_width(saved), gdk_pixbuf_get_width(copied));
  EXPECT_EQ(gdk_pixbuf_get_height(saved), gdk_pixbuf_get_height(copied));
  EXPECT_EQ(gtk_widget_get_allocated_width(ui.window), gdk_pixbuf_get_width(saved));
  g_object_unref(copied);
  g_object_unref(saved);
  conf.interface.screen_clipboard = FALSE;
}

// ---- Mouse ----

TEST_F(UiInput, FrequencyClickCopiesStationData) {
  // Turns the spaces of the copied PS into underscores, the trailing one included: "RADIO 1 "
  // becomes "RADIO_1_".
  conf.logs.replace_spaces = TRUE;
  struct {
    const char* pi;  // PI report, or nullptr
    bool ps;
    const char* copied;
  } cases[] = {
      {nullptr, false, "87.500"},
      {"P1234", false, "87.500 1234"},
      {"P1234?", false, "87.500 1234?"},  // the PI as shown, error mark included
      {"P1234", true, "87.500 1234 RADIO_1_"},
  };
  for (auto c : cases) {
    // The frequency has to come before PI and PS, since a change of frequency discards both.
    ui_test_feed("T87500");
    if (c.pi) ui_test_feed(c.pi);
    if (c.ps) send_ps();
    clear_clipboard();
    EXPECT_TRUE(ui_test_press(ui.event_freq, 1));
    EXPECT_EQ(c.copied, clipboard_text()) << (c.pi ? c.pi : "no PI") << (c.ps ? " PS" : "");
    ui_test_feed("T87600");  // a new frequency forgets PI and PS
  }
}

// A left click that copies something returns TRUE, one with nothing to copy FALSE. A right click
// returns FALSE too, although it toggles the mode, so there the setting has to be checked and not
// just the result.
TEST_F(UiInput, PsAndRadiotextClicks) {
  ui_test_feed({"T87500", "P1234"});
  send_ps();
  struct {
    bool replace;
    const char* ps;
  } cases[] = {{true, "RADIO_1_"}, {false, "RADIO 1 "}};
  for (auto c : cases) {
    conf.logs.replace_spaces = c.replace;
    EXPECT_TRUE(ui_test_press(ui.event_ps, 1));
    EXPECT_EQ(c.ps, clipboard_text());
  }
  EXPECT_TRUE(ui_test_press(ui.event_pi, 1));
  EXPECT_EQ("1234", clipboard_text());

  const gboolean progressive = conf.rds.ps_progressive;
  EXPECT_FALSE(ui_test_press(ui.event_ps, 3)) << "right click: the PS mode";
  EXPECT_NE(progressive, conf.rds.ps_progressive);
  const gboolean rt_progressive = conf.rds.rt_progressive;
  EXPECT_FALSE(ui_test_press(ui.event_rt[0], 3));
  EXPECT_NE(rt_progressive, conf.rds.rt_progressive);

  // Radiotext line 0: "NEWS" (group 2A).
  conf.logs.replace_spaces = TRUE;
  ui_test_group(0x1234, 0x2000, 0x4E45, 0x5753);
  ui_test_press(ui.event_rt[0], 1);
  EXPECT_EQ(0u, clipboard_text().find("NEWS"));
  clear_clipboard();
  ui_test_press(ui.event_rt[1], 1);
  EXPECT_NE("(nothing)", clipboard_text()) << "an empty line is copied too";

  ui_test_feed("T87600");
  EXPECT_FALSE(ui_test_press(ui.event_pi, 1)) << "no PI, nothing to copy";
  EXPECT_FALSE(ui_test_press(ui.event_ps, 1)) << "no PS, nothing to copy";
  conf.rds.ps_progressive = progressive;
  conf.rds.rt_progressive = rt_progressive;
}

// A real double click also brings ordinary presses, so a single one must leave the rows as they
// are. The second double click restores the full window for later tests.
TEST_F(UiInput, DoubleClickTogglesCompactMode) {
  ASSERT_TRUE(gtk_widget_get_visible(ui.box_row1));
  EXPECT_FALSE(ui_test_press(ui.window, 1, GDK_2BUTTON_PRESS));
  EXPECT_FALSE(gtk_widget_get_visible(ui.box_row1));
  EXPECT_FALSE(gtk_widget_get_visible(ui.box_row2));
  ui_test_press(ui.window, 1);  // a single press changes nothing
  EXPECT_FALSE(gtk_widget_get_visible(ui.box_row1));
  ui_test_press(ui.window, 1, GDK_2BUTTON_PRESS);
  EXPECT_TRUE(gtk_widget_get_visible(ui.box_row1));
  EXPECT_TRUE(gtk_widget_get_visible(ui.box_row2));
}

// Up tunes 100 kHz higher and Down 100 kHz lower. The handler returns TRUE even for a sideways
// scroll or with the setting off, so the event goes no further in those cases either.
TEST_F(UiInput, ScrollingOverTheGraphTunes) {
  struct {
    gboolean setting;
    GdkScrollDirection direction;
    Lines sent;
  } cases[] = {
      {TRUE, GDK_SCROLL_UP, {"T87600"}},
      {TRUE, GDK_SCROLL_DOWN, {"T87400"}},
      {TRUE, GDK_SCROLL_LEFT, {}},
      {FALSE, GDK_SCROLL_UP, {}},
  };
  for (const auto& c : cases) {
    conf.signal.scroll = c.setting;
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.direction = c.direction;
    EXPECT_TRUE(mouse_scroll(ui.graph, &event->scroll, nullptr));
    gdk_event_free(event);
    EXPECT_EQ(c.sent, ui_test_commands());
    tuner_set_reset_request();
  }
  conf.signal.scroll = TRUE;
}

}  // namespace
