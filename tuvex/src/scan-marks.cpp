// The scan window's frequency marks, the navigation between them and its two
// pop-up menus.

#include <vector>

#include "conf.h"
#include "scan.h"
#include "scheduler.h"
#include "tuner-scan.h"
#include "tuner.h"
#include "ui-tuner-set.h"
#include "ui.h"
#include "win32.h"

namespace {

// The marks within the latest scan's range, ascending; none without a scan.
std::vector<int> visible_marks() {
  // The range comes from the first and last points, so the scan's points must run upwards in
  // frequency and there must be at least one; both end frequencies count as visible.
  std::vector<int> marks;
  if (!scan.data) return marks;
  const int first = scan.data->points[0].freq;
  const int last = scan.data->points[scan.data->count - 1].freq;
  for (GList* l = conf.scan.marks; l; l = l->next) {
    int freq = GPOINTER_TO_INT(l->data);
    // The list is ascending, so the first mark beyond the scan ends the walk.
    if (freq > last) break;
    if (freq >= first) marks.push_back(freq);
  }
  return marks;
}

// Only fills in the three fields and starts nothing; scan_toggle reads them back when a scan is
// requested.
void set_range(int start, int end, int step) {
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(scan.s_start), start);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(scan.s_end), end);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(scan.s_step), step);
}

// Return in a number dialog commits the typed number and answers OK.
gboolean number_dialog_key(GtkWidget* dialog, GdkEventKey* event, gpointer spin) {
  if (gdk_keyval_to_upper(event->keyval) != GDK_KEY_Return) return FALSE;
  // Typed text reaches the spin button's value only on an update; without it ask_number could read
  // the number from before the typing.
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // TRUE ends the handling of the key here, so the dialog is not answered a second time by the
  // focused widget.
  return TRUE;
}

// Asks for a number over the scan window; false unless answered with OK.
bool ask_number(const char* title, const char* text, double value, double min, double max,
                GCallback key_handler, int* result) {
  // The text goes through "%s", so a percent sign in it is printed and not taken as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_WINDOW(scan.window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_OK_CANCEL, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  g_signal_connect(dialog, "realize", G_CALLBACK(win32_realize), nullptr);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  // No decimals: the arrows move by 1 and the page keys by 2, within min and max.
  GtkWidget* spin = gtk_spin_button_new(gtk_adjustment_new(value, min, max, 1, 2, 0), 0, 0);
  gtk_box_pack_start(GTK_BOX(area), spin, FALSE, FALSE, 0);
  g_signal_connect(dialog, "key-press-event", key_handler, spin);
  gtk_widget_show_all(area);
  const bool ok = win32_dialog_workaround(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  // The number is read before the dialog is destroyed, because the spin button goes with it. On
  // any other answer *result keeps the caller's value.
  if (ok) *result = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
  gtk_widget_destroy(dialog);
  return ok;
}

// A heading inside a menu: an insensitive item shows its text but cannot be chosen.
GtkWidget* title_item(GtkWidget* menu, const char* text) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  gtk_widget_set_sensitive(item, FALSE);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// data reaches the handler as its last argument, which lets one handler serve several items, such
// as steps of 100 and 1000.
GtkWidget* add_item(GtkWidget* menu, const char* text, GCallback handler, gpointer data = nullptr) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  g_signal_connect(item, "activate", handler, data);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// The check mark is set before the handler is connected, so building the menu does not count as
// the user toggling the item.
GtkWidget* check_item(GtkWidget* menu, const char* text, gboolean active, GCallback handler) {
  GtkWidget* item = gtk_check_menu_item_new_with_label(text);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), active);
  g_signal_connect(item, "toggled", handler, nullptr);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

// Tunes to the lowest visible mark above the tuned frequency and wraps round to the first. With
// marks at 88000, 90000 and 95000, 90000 leads to 95000 and 95000 back to 88000. Without visible
// marks the tuner is left alone.
void scan_next() {
  const std::vector<int> marks = visible_marks();
  if (marks.empty()) return;
  const int tuned = tuner_get_freq();
  for (int freq : marks)
    if (freq > tuned) {
      tuner_set_frequency(freq);
      return;
    }
  tuner_set_frequency(marks.front());
}

// The mirror of scan_next: walks down from the highest mark to the first one below the tuned
// frequency, and wraps to the last. With marks at 88000, 90000 and 95000, 88000 leads to 95000.
void scan_prev() {
  const std::vector<int> marks = visible_marks();
  if (marks.empty()) return;
  const int tuned = tuner_get_freq();
  // std::ranges::reverse_view does not build with clang 14 over libstdc++ 12.
  // NOLINTNEXTLINE(modernize-loop-convert)
  for (auto it = marks.rbegin(); it != marks.rend(); ++it)
    if (*it < tuned) {
      tuner_set_frequency(*it);
      return;
    }
  tuner_set_frequency(marks.back());
}

void scan_marks_add(int step) {
  // A step of zero would divide by zero below, and a negative one would keep the loop from
  // reaching its end.
  if (!scan.data || step <= 0) return;
  // For a scan from 87550 and a step of 100, 87550 / 100 gives 875, plus 1 is 876, so the marks
  // begin at 87600. Division truncates towards zero, which already rounds a negative start up
  // (-250 gives -200); hence 1 is added only to a positive one.
  const gint64 first = scan.data->points[0].freq;
  const gint64 last = scan.data->points[scan.data->count - 1].freq;
  // The smallest multiple of step at first or above, in 64 bits so that no
  // frequency near the ends of int overflows.
  gint64 f = first % step == 0 ? first : (first / step + (first > 0 ? 1 : 0)) * step;
  // The cast loses nothing, as f lies between the scan's two end frequencies here. The step beyond
  // the last mark is taken in 64 bits.
  for (; f <= last; f += step) conf_uniq_int_list_add(&conf.scan.marks, (gint)f);
  scan_queue_redraw();
}

// The step travels inside the pointer itself, so there is nothing to free.
void scan_menu_marks_add(GtkWidget*, gpointer step) { scan_marks_add(GPOINTER_TO_INT(step)); }

gboolean scan_menu_marks_add_custom_key(GtkWidget* dialog, GdkEventKey* event, gpointer spin) {
  return number_dialog_key(dialog, event, spin);
}

gboolean scan_menu_marks_scheduler_key(GtkWidget* dialog, GdkEventKey* event, gpointer spin) {
  return number_dialog_key(dialog, event, spin);
}

// The dialog limits the step to 5 to 100000 kHz. A step wider than the scan can still give a mark:
// 100000 over 87500 to 108000 marks 100000 alone.
void scan_menu_marks_add_custom() {
  int step = 0;
  if (ask_number("Frequency marks", "Custom step [kHz]:", 2000, 5, 100000,
                 G_CALLBACK(scan_menu_marks_add_custom_key), &step))
    scan_marks_add(step);
}

// A non-zero pointer value empties the whole list; zero removes just the marks in the scan's
// range, and does nothing when there is no scan.
void scan_menu_marks_clear(GtkWidget*, gpointer all) {
  if (GPOINTER_TO_INT(all)) {
    conf_uniq_int_list_clear(&conf.scan.marks);
  } else if (scan.data) {
    conf_uniq_int_list_clear_range(&conf.scan.marks, scan.data->points[0].freq,
                                   scan.data->points[scan.data->count - 1].freq);
  }
  scan_queue_redraw();
}

// Appends the visible marks to the scheduler's list, all with the same time. Entries already there
// stay in front.
void scan_menu_marks_scheduler() {
  const std::vector<int> marks = visible_marks();
  if (marks.empty()) {
    ui_dialog(scan.window, GTK_MESSAGE_INFO, "Spectral scan", "%s",
              "There are no visible marks that can be added to the scheduler.");
    return;
  }
  int timeout = 0;
  if (!ask_number("Scheduler", "Time for each frequency [s]:", conf.scheduler.default_timeout, 1,
                  99999, G_CALLBACK(scan_menu_marks_scheduler_key), &timeout))
    return;

  // Stopped only after the dialog is confirmed, so cancelling leaves a running schedule alone, and
  // before the arrays change, since g_renew may move them.
  scheduler_stop();
  // Three entries and two marks make 5; the new ones land at indexes 3 and 4.
  const gsize count = conf.scheduler.count + marks.size();
  conf.scheduler.freqs = g_renew(gint, conf.scheduler.freqs, count);
  conf.scheduler.timeouts = g_renew(gint, conf.scheduler.timeouts, count);
  for (size_t i = 0; i < marks.size(); i++) {
    conf.scheduler.freqs[conf.scheduler.count + i] = marks[i];
    conf.scheduler.timeouts[conf.scheduler.count + i] = timeout;
  }
  // The old count is the offset in the loop above, so it may be raised only after the loop. Both
  // arrays must stay this long.
  conf.scheduler.count = count;
  scan_hooks.settings(8);
}

// Releases the current, held and peak records together. Without a current scan it returns at once
// and touches none of them.
void scan_menu_clear() {
  if (!scan.data) return;
  tuner_scan_free(scan.data);
  scan.data = nullptr;
  if (scan.hold) {
    tuner_scan_free(scan.hold);
    scan.hold = nullptr;
    if (scan.window) {
      // Switching the button off emits "clicked", which would run scan_hold; blocking it keeps
      // this a change of looks only.
      ui_block(scan.b_hold, (gpointer)scan_hold);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scan.b_hold), FALSE);
      ui_unblock(scan.b_hold, (gpointer)scan_hold);
    }
  }
  tuner_scan_free(scan.peak);
  scan.peak = nullptr;
  // The hovered index pointed into the record that was just freed.
  scan.hover = -1;
  scan_queue_redraw();
}

// Read by scan_update_value, which leaves the scan's points unchanged while this is off.
void scan_menu_update_toggled(GtkCheckMenuItem* item) {
  conf.scan.update = gtk_check_menu_item_get_active(item);
}

void scan_menu_tuned_toggled(GtkCheckMenuItem* item) {
  conf.scan.mark_tuned = gtk_check_menu_item_get_active(item);
  scan_queue_redraw();
}

// Both presets pass the sample check in scan_toggle: 20500 / 100 is 205 here and 8250 / 30 is 275
// for the one below.
void scan_menu_preset_ccir() { set_range(87500, 108000, 100); }
void scan_menu_preset_oirt() { set_range(65750, 74000, 30); }

gboolean scan_menu(GtkWidget* button, GdkEvent* event, gpointer menu) {
  // GTK reports double and triple clicks as event types of their own, so those do not open the
  // menu again.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  // The menu's top left corner is put at the button's bottom left corner, so it drops down from
  // the button.
  gtk_menu_popup_at_widget(GTK_MENU(menu), button, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           event);
  return TRUE;
}

void scan_menus_build() {
  GtkWidget* presets = gtk_menu_new();
  title_item(presets, "Presets");
  add_item(presets, "CCIR (87500 - 108000 / 100)", G_CALLBACK(scan_menu_preset_ccir));
  add_item(presets, "OIRT (65750 - 74000 / 30)", G_CALLBACK(scan_menu_preset_oirt));
  // Popping up a menu does not show its items, so they are made visible here once.
  gtk_widget_show_all(presets);
  scan.menu_presets = presets;

  GtkWidget* menu = gtk_menu_new();
  title_item(menu, "Spectral scan");
  check_item(menu, "Update interactively", conf.scan.update, G_CALLBACK(scan_menu_update_toggled));
  add_item(menu, "Clear the scan", G_CALLBACK(scan_menu_clear));
  add_item(menu, "Identify stations", G_CALLBACK(scan_menu_survey));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  title_item(menu, "Frequency marks");
  check_item(menu, "Mark tuned frequency", conf.scan.mark_tuned,
             G_CALLBACK(scan_menu_tuned_toggled));
  add_item(menu, "Add every 100 kHz", G_CALLBACK(scan_menu_marks_add), GINT_TO_POINTER(100));
  add_item(menu, "Add every 1 MHz", G_CALLBACK(scan_menu_marks_add), GINT_TO_POINTER(1000));
  add_item(menu, "Add every ...", G_CALLBACK(scan_menu_marks_add_custom));
  add_item(menu, "Add marks to scheduler", G_CALLBACK(scan_menu_marks_scheduler));
  // The pointer is the "all" flag of scan_menu_marks_clear: 0 for the visible range, 1 in the next
  // item for the whole list.
  add_item(menu, "Clear visible marks", G_CALLBACK(scan_menu_marks_clear), GINT_TO_POINTER(0));
  add_item(menu, "Clear all marks", G_CALLBACK(scan_menu_marks_clear), GINT_TO_POINTER(1));
  gtk_widget_show_all(menu);
  scan.menu_scan = menu;

  g_signal_connect(scan.b_presets, "button-press-event", G_CALLBACK(scan_menu), presets);
  g_signal_connect(scan.b_menu, "button-press-event", G_CALLBACK(scan_menu), menu);
}
