// What a screen reader hears from the main window: button names after their
// tooltips (following the connect button's state), and the descriptions of
// the graph and the indicators as the tuner reports.

#include <atk/atk.h>

#include <string>

#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-accessible.h"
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

TEST_F(Accessible, IconButtonsAreNamedAfterTheirTooltips) {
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

}  // namespace
