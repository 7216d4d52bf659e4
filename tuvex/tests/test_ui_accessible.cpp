// What a screen reader hears from the main window: button names after their
// tooltips (following the connect button's state), and the descriptions of
// the graph and the indicators as the tuner reports.

#include <atk/atk.h>

#include <string>
#include <utility>
#include <vector>

#include "scan.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-accessible.h"
#include "ui-connect.h"
#include "ui.h"

namespace {

class Accessible : public UiTest {};

std::string name_of(GtkWidget* w) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(w));
  return name ? name : "";
}

std::string take(char* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// Every button under root, with what a screen reader would call it.
void collect_buttons(GtkWidget* w, std::vector<std::pair<GtkWidget*, std::string>>* out) {
  if (GTK_IS_BUTTON(w)) out->emplace_back(w, name_of(w));
  // A combo box speaks for the button inside it.
  if (GTK_IS_CONTAINER(w) && !GTK_IS_COMBO_BOX(w))
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer data) {
          collect_buttons(child,
                          static_cast<std::vector<std::pair<GtkWidget*, std::string>>*>(data));
        },
        out);
}

TEST_F(Accessible, IconButtonsAreNamedAfterTheirTooltips) {
  std::vector<std::pair<GtkWidget*, std::string>> buttons;
  collect_buttons(ui.window, &buttons);
  EXPECT_GT(buttons.size(), 15u);
  for (const auto& [button, name] : buttons)
    EXPECT_FALSE(name.empty()) << G_OBJECT_TYPE_NAME(button);

  EXPECT_EQ(name_of(ui.b_scan), "Spectral scan");
  EXPECT_EQ(name_of(ui.b_settings), "Settings");
  EXPECT_EQ(name_of(ui.b_volume), "Volume");
  EXPECT_EQ(name_of(ui.b_connection), "Connect");
  // The connect button says what a press would do.
  connect_button(TRUE);
  EXPECT_EQ(name_of(ui.b_connection), "Disconnect");
  connect_button(FALSE);
  EXPECT_EQ(name_of(ui.b_connection), "Connect");
  // A button with words of its own keeps them.
  EXPECT_EQ(name_of(ui.b_tune_reset), "R");
}

TEST_F(Accessible, DescriptionsFollowTheTuner) {
  EXPECT_EQ(take(ui_accessible_graph()), "No signal level");
  ui_test_feed({"T94200", "Ss45.5,0,0"});
  EXPECT_EQ(take(ui_accessible_graph()), "Signal level 46 dBf, stereo");
  EXPECT_EQ(take(ui_accessible_stereo()), "19 kHz stereo pilot: received");
  ui_test_feed("Sm30,0,0");
  EXPECT_EQ(take(ui_accessible_stereo()), "19 kHz stereo pilot: not received");
  EXPECT_EQ(take(ui_accessible_pi()), "PI: none");
  ui_test_feed("PC202?");
  EXPECT_EQ(take(ui_accessible_pi()), "PI C202: corrected, one error mark");
  ui_test_feed("PC202");
  EXPECT_EQ(take(ui_accessible_pi()), "PI C202: received without errors");
}

// While no RDS has told them, the flags are blank on screen and say so.
TEST_F(Accessible, FlagsSayNotReceivedUntilTheyAre) {
  ui_test_feed({"T87500", "P1234"});
  struct flag_case {
    int which;
    const char* unknown;
    const char* received;
  };
  const flag_case cases[] = {
      {0, "RDS Traffic Programme flag: not received", "RDS Traffic Programme flag: on"},
      {1, "RDS Traffic Announcement flag: not received", "RDS Traffic Announcement flag: off"},
      {2, "RDS Music/Speech flag: not received", "RDS Music/Speech flag: music"},
  };
  for (const auto& c : cases) EXPECT_EQ(take(ui_accessible_flag(c.which)), c.unknown);
  // Group 0A with TP on, TA off, music.
  ui_test_group(0x1234, 1u << 10 | 1u << 3, 0xE000, 0x5241);
  for (const auto& c : cases) EXPECT_EQ(take(ui_accessible_flag(c.which)), c.received);
}

TEST_F(Accessible, ScanWindowButtonsAreNamedAndItsPlotDescribed) {
  scan_dialog();
  ASSERT_NE(scan.window, nullptr);
  std::vector<std::pair<GtkWidget*, std::string>> buttons;
  collect_buttons(scan.window, &buttons);
  EXPECT_GT(buttons.size(), 5u);
  for (const auto& [button, name] : buttons)
    EXPECT_FALSE(name.empty()) << G_OBJECT_TYPE_NAME(button) << " "
                               << (gtk_widget_get_tooltip_text(button) ?: "(no tooltip)");
  EXPECT_EQ(name_of(scan.area), "Spectral scan");
  EXPECT_EQ(take(ui_accessible_scan()), "No scan yet");
  ui_test_feed("U87500=20.5,87600=61.2,87700=30,");
  EXPECT_EQ(take(ui_accessible_scan()),
            "Scan from 87.500 to 87.700 MHz, 3 points, scanning, peak 61 dBf at 87.600 MHz");
  gtk_widget_destroy(scan.window);
  ui_test_pump();
}

}  // namespace
