/*
 * Builds the volume and squelch scale buttons, whose pop-ups also show the value as text. Each
 * button gets its starting value and texts first and its handlers afterwards, so creating it sends
 * no command to the tuner. From then on every change, by slider or right click, passes through
 * "value-changed", which drives the command and the label together. Icons, labels and tooltips for
 * squelch share audio_round, so they agree on where stereo squelch begins.
 */
#include "ui-audio.h"

#include <cmath>

#include "ui-tuner-set.h"

namespace {

// GtkScaleButton takes the icon for the lowest value first, then the highest, then those in
// between in rising order.
const char* const volume_icons[] = {"audio-volume-muted-symbolic", "audio-volume-high-symbolic",
                                    "audio-volume-low-symbolic", "audio-volume-medium-symbolic",
                                    nullptr};

const char* squelch_icon_name(int value) {
  if (value < 0) return "tuvex-squelch-st";
  return value == 0 ? "tuvex-squelch-off" : "tuvex-squelch-on";
}

// A label at the end of the pop-up's box, holding the value.
GtkWidget* popup_label(GtkWidget* button) {
  GtkWidget* popup = gtk_scale_button_get_popup(GTK_SCALE_BUTTON(button));
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(popup));
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 3);
  // The pop-up is a window of its own, so showing the button's parent would not show this label.
  gtk_widget_show(label);
  return label;
}

GtkWidget* new_button(double min, double max, double step) {
  GtkWidget* button = gtk_scale_button_new(GTK_ICON_SIZE_LARGE_TOOLBAR, min, max, step, nullptr);
  gtk_widget_set_can_focus(button, FALSE);
  // GTK emits "query-tooltip" only for widgets that have this set.
  gtk_widget_set_has_tooltip(button, TRUE);
  return button;
}

void volume_text(GtkScaleButton*, double value, gpointer label) {
  char* text = g_strdup_printf("%d", audio_round(value));
  gtk_label_set_markup(GTK_LABEL(label), text);
  g_free(text);
}

gboolean volume_tooltip(GtkWidget* widget, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
  char* text = volume_tooltip_text(GTK_SCALE_BUTTON(widget));
  gtk_tooltip_set_text(tooltip, text);
  g_free(text);
  return TRUE;
}

gboolean volume_click(GtkWidget* widget, GdkEventButton* event, gpointer) {
  // A double click also arrives as GDK_2BUTTON_PRESS; ignoring it keeps one press to one toggle.
  // FALSE lets the left button open the pop-up as usual.
  if (event->type != GDK_BUTTON_PRESS || event->button != 3) return FALSE;
  GtkScaleButton* button = GTK_SCALE_BUTTON(widget);
  // Any level above 0 goes to 0, and 0 goes to 100; the earlier level is not remembered.
  gtk_scale_button_set_value(button, gtk_scale_button_get_value(button) > 0 ? 0 : 100);
  return TRUE;
}

void squelch_icon(GtkScaleButton* button, double value, gpointer) {
  // A list with a single icon is used for the whole range, so the choice is made here on each
  // change; GTK copies the array.
  const char* icons[] = {squelch_icon_name(audio_round(value)), nullptr};
  gtk_scale_button_set_icons(button, icons);
}

void squelch_text(GtkScaleButton*, double value, gpointer label) {
  int v = audio_round(value);
  char* text = v < 0 ? g_strdup("<span color=\"red\"><b>ST</b></span>") : g_strdup_printf("%d", v);
  gtk_label_set_markup(GTK_LABEL(label), text);
  g_free(text);
}

gboolean squelch_tooltip(GtkWidget* widget, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
  char* text = squelch_tooltip_text(GTK_SCALE_BUTTON(widget));
  gtk_tooltip_set_text(tooltip, text);
  g_free(text);
  return TRUE;
}

gboolean squelch_click(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 3) return FALSE;
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(widget), 0);
  return TRUE;
}

}  // namespace

char* volume_tooltip_text(GtkScaleButton* button) {
  GtkAdjustment* adj = gtk_scale_button_get_adjustment(button);
  double range = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_lower(adj);
  // Counts the value from zero, as the volume range does: 57.5 of 100 becomes 58.0 after adding
  // 0.5 and shows as 58%.
  int percent = static_cast<int>(gtk_adjustment_get_value(adj) * 100 / range + 0.5);
  return g_strdup_printf("Volume: %d%%", percent);
}

char* squelch_tooltip_text(GtkScaleButton* button) {
  int v = audio_round(gtk_scale_button_get_value(button));
  return v < 0 ? g_strdup("Squelch: stereo") : g_strdup_printf("Squelch: %d dBf", v);
}

// With squelch steps of 0.5, -0.5 becomes -1 and so means stereo, while 0.5 becomes 1; of those
// steps only 0 itself reads as 0.
int audio_round(double value) { return static_cast<int>(std::lround(value)); }

GtkWidget* volume_init(int value) {
  GtkWidget* button = new_button(0, 100, 2.5);
  gtk_scale_button_set_icons(GTK_SCALE_BUTTON(button), const_cast<const char**>(volume_icons));
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(button), value);
  GtkWidget* label = popup_label(button);
  volume_text(nullptr, value, label);
  g_signal_connect_swapped(button, "value-changed", G_CALLBACK(tuner_set_volume), nullptr);
  g_signal_connect(button, "value-changed", G_CALLBACK(volume_text), label);
  g_signal_connect(button, "query-tooltip", G_CALLBACK(volume_tooltip), nullptr);
  g_signal_connect(button, "button-press-event", G_CALLBACK(volume_click), nullptr);
  return button;
}

GtkWidget* squelch_init(int value) {
  // The range starts at -1 because negative values stand for the stereo squelch, not for a level.
  GtkWidget* button = new_button(-1, 100, 0.5);
  gtk_scale_button_set_value(GTK_SCALE_BUTTON(button), value);
  squelch_icon(GTK_SCALE_BUTTON(button), value, nullptr);
  GtkWidget* label = popup_label(button);
  squelch_text(nullptr, value, label);
  g_signal_connect(button, "value-changed", G_CALLBACK(squelch_icon), nullptr);
  g_signal_connect_swapped(button, "value-changed", G_CALLBACK(tuner_set_squelch), nullptr);
  g_signal_connect(button, "value-changed", G_CALLBACK(squelch_text), label);
  g_signal_connect(button, "query-tooltip", G_CALLBACK(squelch_tooltip), nullptr);
  g_signal_connect(button, "button-press-event", G_CALLBACK(squelch_click), nullptr);
  return button;
}
