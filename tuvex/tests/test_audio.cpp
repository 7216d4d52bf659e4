/*
 * Drives the volume and squelch scale buttons of a connected test window and checks what a value
 * turns into: the pop-up label, the icon, the tooltip text and the command sent to the tuner. A
 * test changes the value through GTK or a simulated right click, then reads the widgets back and
 * collects the commands. Collecting also empties the record, so a test that first prepares a state
 * collects once to drop the commands of that preparation. The last test runs the other way round
 * and feeds tuner lines in.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/ui_fixture.h"
#include "tuner.h"
#include "ui-audio.h"
#include "ui-tuner-update.h"
#include "ui.h"

namespace {

using Lines = std::vector<std::string>;

// The value label at the end of a scale button's pop-up.
GtkWidget* popup_label(GtkWidget* button) {
  // GTK offers no accessor for this label, so it is found by type among the children of the
  // pop-up's box. The child list belongs to the caller and is freed, the widgets in it are not.
  // The result is null if the box holds no label.
  GtkWidget* popup = gtk_scale_button_get_popup(GTK_SCALE_BUTTON(button));
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(popup));
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* label = nullptr;
  for (GList* l = children; l; l = l->next)
    if (GTK_IS_LABEL(l->data)) label = GTK_WIDGET(l->data);
  g_list_free(children);
  return label;
}

std::string icon_of(GtkWidget* button) {
  GtkWidget* image = gtk_bin_get_child(GTK_BIN(button));
  const char* name = nullptr;
  // The name returned here still belongs to the image, so it is copied into the result and not
  // freed.
  if (GTK_IS_IMAGE(image)) gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
  return name ? name : "";
}

// Takes ownership of text and frees it, which suits the tooltip functions that return allocated
// strings.
std::string take(char* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

void set(GtkWidget* button, double value) {
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(button), value);
}

class Audio : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (have_window) ui_test_connect();
  }
};

TEST_F(Audio, ButtonsAreBuiltAsTheHeaderNeedsThem) {
  for (GtkWidget* b : {ui.b_volume, ui.b_squelch}) {
    EXPECT_FALSE(gtk_widget_get_can_focus(b));
    EXPECT_TRUE(gtk_widget_get_has_tooltip(b));
    ASSERT_NE(nullptr, popup_label(b));
    EXPECT_TRUE(gtk_widget_get_visible(popup_label(b)));
  }
  GtkAdjustment* volume = gtk_scale_button_get_adjustment(GTK_SCALE_BUTTON(ui.b_volume));
  EXPECT_EQ(0, gtk_adjustment_get_lower(volume));
  EXPECT_EQ(100, gtk_adjustment_get_upper(volume));
  EXPECT_EQ(2.5, gtk_adjustment_get_step_increment(volume));
  GtkAdjustment* squelch = gtk_scale_button_get_adjustment(GTK_SCALE_BUTTON(ui.b_squelch));
  EXPECT_EQ(-1, gtk_adjustment_get_lower(squelch));
  EXPECT_EQ(100, gtk_adjustment_get_upper(squelch));
  EXPECT_EQ(0.5, gtk_adjustment_get_step_increment(squelch));
}

TEST_F(Audio, VolumeTextsAndTooltip) {
  // 2.5 is the case that tells rounding rules apart: rounding halves to even would give 2, while
  // 57.5 gives 58 either way.
  struct {
    double value;
    const char* label;
    const char* tooltip;
    const char* command;
  } cases[] = {
      {57.5, "58", "Volume: 58%", "Y58"},  // halves round up
      {40, "40", "Volume: 40%", "Y40"},   {2.5, "3", "Volume: 3%", "Y3"},
      {0, "0", "Volume: 0%", "Y0"},       {100, "100", "Volume: 100%", "Y100"},
  };
  // Neighbouring values must differ, because GTK reports a value only when it changes and each
  // pass expects exactly one command.
  for (auto c : cases) {
    set(ui.b_volume, c.value);
    EXPECT_EQ(c.label, markup_of(popup_label(ui.b_volume))) << c.value;
    EXPECT_EQ(c.tooltip, take(volume_tooltip_text(GTK_SCALE_BUTTON(ui.b_volume)))) << c.value;
    EXPECT_EQ(Lines{c.command}, ui_test_commands()) << c.value;
  }
  // The comma operator sets the value before the icon is read, within the one argument.
  EXPECT_EQ("audio-volume-muted-symbolic", (set(ui.b_volume, 0), icon_of(ui.b_volume)));
  EXPECT_EQ("audio-volume-high-symbolic", (set(ui.b_volume, 100), icon_of(ui.b_volume)));
}

TEST_F(Audio, SquelchTextsIconsAndTooltip) {
  // Values below zero all count as stereo: -0.5 is sent as -1 and not rounded to 0, while 0.5
  // rounds up to 1.
  struct {
    double value;
    const char* label;
    const char* icon;
    const char* tooltip;
    const char* command;
  } cases[] = {
      {-1, "<span color=\"red\"><b>ST</b></span>", "tuvex-squelch-st", "Squelch: stereo", "Q-1"},
      {0.5, "1", "tuvex-squelch-on", "Squelch: 1 dBf", "Q1"},
      {0, "0", "tuvex-squelch-off", "Squelch: 0 dBf", "Q0"},
      {-0.5, "<span color=\"red\"><b>ST</b></span>", "tuvex-squelch-st", "Squelch: stereo", "Q-1"},
      {35, "35", "tuvex-squelch-on", "Squelch: 35 dBf", "Q35"},
  };
  for (auto c : cases) {
    set(ui.b_squelch, c.value);
    EXPECT_EQ(c.label, markup_of(popup_label(ui.b_squelch))) << c.value;
    EXPECT_EQ(c.icon, icon_of(ui.b_squelch)) << c.value;
    EXPECT_EQ(c.tooltip, take(squelch_tooltip_text(GTK_SCALE_BUTTON(ui.b_squelch)))) << c.value;
    EXPECT_EQ(Lines{c.command}, ui_test_commands()) << c.value;
  }
}

TEST_F(Audio, RightClickMutesAndUnmutes) {
  set(ui.b_volume, 40);
  // Drops the Y40 of the preparation, so that the final check sees just the two clicks.
  ui_test_commands();
  EXPECT_TRUE(ui_test_press(ui.b_volume, 3));
  EXPECT_EQ(0, gtk_scale_button_get_value(GTK_SCALE_BUTTON(ui.b_volume)));
  // Unmuting goes to 100, not back to the 40 set before.
  EXPECT_TRUE(ui_test_press(ui.b_volume, 3));
  EXPECT_EQ(100, gtk_scale_button_get_value(GTK_SCALE_BUTTON(ui.b_volume)));
  EXPECT_EQ((Lines{"Y0", "Y100"}), ui_test_commands());
  EXPECT_EQ("100", markup_of(popup_label(ui.b_volume)));
}

TEST_F(Audio, RightClickTurnsSquelchOff) {
  set(ui.b_squelch, -1);
  ui_test_commands();
  EXPECT_TRUE(ui_test_press(ui.b_squelch, 3));
  EXPECT_EQ(0, gtk_scale_button_get_value(GTK_SCALE_BUTTON(ui.b_squelch)));
  EXPECT_EQ("tuvex-squelch-off", icon_of(ui.b_squelch));
  EXPECT_EQ(Lines{"Q0"}, ui_test_commands());
  EXPECT_TRUE(ui_test_press(ui.b_squelch, 3));
  // The value is 0 already, so nothing changes and no command follows, though the click is still
  // handled.
  EXPECT_EQ(Lines{}, ui_test_commands()) << "already off";
}

TEST_F(Audio, MirroredValueUpdatesTextsButSendsNothing) {
  // These lines stand for values reported by the tuner. Sending them back would echo its own state
  // to it, so the label and icon must follow without a command.
  ui_test_feed({"Y25", "Q-1"});
  update_service(nullptr);
  EXPECT_EQ("25", markup_of(popup_label(ui.b_volume)));
  EXPECT_EQ("tuvex-squelch-st", icon_of(ui.b_squelch));
  EXPECT_EQ(Lines{}, ui_test_commands());
}

}  // namespace
