// The window built with the other layout choices: horizontal AF list, rows
// hidden by the settings, one antenna, swapped rotator buttons, dark theme.

#include <gtest/gtest.h>

#include <string>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-meter.h"
#include "ui-tuner-update.h"
#include "ui.h"

namespace {

// Has its own suite set-up in place of the one in UiTest, because these settings decide how the
// window is built and can't be applied by a test afterwards. They go in through the function given
// to ui_test_start(), and the tests below share the resulting window.
class UiLayout : public UiTest {
 protected:
  static void SetUpTestSuite() {
    have_window = ui_test_start([] {
      conf.interface.horizontal_af = TRUE;
      conf.interface.hide_interference = TRUE;
      conf.interface.hide_radiotext = TRUE;
      conf.interface.hide_statusbar = TRUE;
      conf.interface.dark_theme = TRUE;
      conf.antenna.show_alignment = TRUE;
      conf.antenna.swap_rotator = TRUE;
      conf.antenna.count = 1;
      conf.signal.display = 2;
      conf.signal.unit = 0;
    });
  }
};

// Index of a widget among its parent's children, counted from 0. The list is a fresh one whose
// cells must be freed, while the widgets in it still belong to the container.
int position(GtkWidget* child) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(child)));
  int index = g_list_index(children, child);
  g_list_free(children);
  return index;
}

TEST_F(UiLayout, HorizontalAfListUnderTheControls) {
  EXPECT_EQ(ui.box_left, gtk_widget_get_parent(ui.box_af));
  EXPECT_EQ(7, position(ui.box_af)) << "after the second control row";
  EXPECT_EQ(GTK_ORIENTATION_HORIZONTAL, gtk_orientable_get_orientation(GTK_ORIENTABLE(ui.box_af)));
  EXPECT_EQ("A\nF", text_of(ui.l_af));
  EXPECT_EQ(GTK_ALIGN_CENTER, gtk_widget_get_valign(ui.l_af));
  // Stops the test here if the view is of another kind, since the checks below cast it.
  ASSERT_TRUE(GTK_IS_ICON_VIEW(ui.af_view));
  GtkIconView* view = GTK_ICON_VIEW(ui.af_view);
  EXPECT_EQ(1, gtk_icon_view_get_text_column(view));
  EXPECT_EQ(-1, gtk_icon_view_get_pixbuf_column(view));
  EXPECT_EQ(0, gtk_icon_view_get_margin(view));
  EXPECT_EQ(0, gtk_icon_view_get_item_padding(view));
  EXPECT_TRUE(gtk_icon_view_get_activate_on_single_click(view));
  EXPECT_FALSE(gtk_widget_get_can_focus(ui.af_view));

  ui_test_feed({"T87500", "P1234"});
  // The third block holds two bytes, 0x05 and 0x02, and each adds an entry to the list, which
  // makes the two rows counted below.
  ui_test_group(0x1234, 0x0000, 0x0502, 0x2020);
  EXPECT_EQ(2, gtk_tree_model_iter_n_children(GTK_TREE_MODEL(ui.af_model), nullptr));
}

TEST_F(UiLayout, RowsHiddenBySettings) {
  EXPECT_TRUE(gtk_widget_get_visible(ui.hs_align));
  EXPECT_FALSE(gtk_widget_get_visible(ui.box_interference));
  EXPECT_FALSE(gtk_widget_get_visible(ui.event_rt[0]));
  EXPECT_FALSE(gtk_widget_get_visible(ui.event_rt[1]));
  EXPECT_FALSE(gtk_widget_get_visible(ui.l_clock));
  EXPECT_FALSE(gtk_widget_get_visible(ui.graph));
  EXPECT_TRUE(gtk_widget_get_visible(ui.p_signal));

  // The hidden clock keeps running.
  gtk_label_set_text(GTK_LABEL(ui.l_clock), "");
  // Emptying the label and waiting for new text shows that the timer still writes to it. A second
  // and a half leaves room for one tick of a clock that runs by the second, and the loop ends as
  // soon as text appears.
  gint64 end = g_get_monotonic_time() + 1500 * 1000;
  while (text_of(ui.l_clock).empty() && g_get_monotonic_time() < end) {
    ui_test_pump();
    g_usleep(10 * 1000);
  }
  EXPECT_NE("", text_of(ui.l_clock));
}

TEST_F(UiLayout, DarkThemeClasses) {
  EXPECT_TRUE(has_class(ui.p_cci, "tuvex-cci-dark"));
  EXPECT_TRUE(has_class(ui.p_aci, "tuvex-aci-dark"));
  EXPECT_TRUE(has_class(ui.p_signal, "tuvex-signal-dark"));
  EXPECT_FALSE(has_class(ui.p_cci, "tuvex-cci"));

  ui_test_feed({"T87500", "P1234", "Sm40"});
  EXPECT_EQ("<span color=\"#8FF0A4\">RDS</span>", markup_of(ui.l_rds)) << "the dark RDS colour";
}

// A level of 40 fills half of the bar. 95 lies beyond its end and is held at 1.0, and clearing the
// tuner empties the bar.
TEST_F(UiLayout, SignalBarInsteadOfTheGraph) {
  ui_test_feed({"T87500", "Ss40"});
  EXPECT_DOUBLE_EQ(0.5, ui_meter_get_fraction(ui.p_signal));
  ui_test_feed("Ss95");
  EXPECT_DOUBLE_EQ(1.0, ui_meter_get_fraction(ui.p_signal));
  tuner_clear_all();
  EXPECT_DOUBLE_EQ(0.0, ui_meter_get_fraction(ui.p_signal));
}

// With a single antenna there is nothing to choose, so the combo is hidden. The swap puts the
// counter-clockwise button first in its box.
TEST_F(UiLayout, OneAntennaAndSwappedRotator) {
  EXPECT_FALSE(gtk_widget_get_visible(ui.c_ant));
  EXPECT_TRUE(gtk_widget_get_visible(ui.l_deemph));
  EXPECT_EQ("De-emphasis:", text_of(ui.l_deemph));
  EXPECT_EQ(0, position(ui.b_ccw));
  EXPECT_EQ(1, position(ui.b_cw));
}

}  // namespace
