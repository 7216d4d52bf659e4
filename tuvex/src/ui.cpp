#include "ui.h"

#include <cstdarg>

#include "accessible.h"
#include "conf.h"
#include "dialog-run.h"
#include "report.h"
#include "tuner.h"
#include "win32.h"

// Holds every widget pointer, model and timer id built below. ui.window doubles as the sign that
// the widgets exist: ui_destroy sets it to null, and ui_status checks it before touching a label.
ui_t ui;

void (*ui_dialog_hook)(GtkMessageType type, const char* title, const char* text) = nullptr;
gboolean (*ui_question_hook)(const char* text) = nullptr;

namespace {

// Replaces the pending clock update, so at most one is waiting and its id is in ui.clock_timeout.
void schedule_clock(guint timeout_ms) {
  if (ui.clock_timeout) g_source_remove(ui.clock_timeout);
  ui.clock_timeout = g_timeout_add(timeout_ms, ui_update_clock, ui.l_clock);
}

}  // namespace

// Blocks the handlers of this instance that call func, whatever their data. GLib counts the
// blocks, so each call needs a matching ui_unblock, or the control stays deaf.
void ui_block(gpointer instance, gpointer func) {
  g_signal_handlers_block_matched(instance, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, func, nullptr);
}

void ui_unblock(gpointer instance, gpointer func) {
  g_signal_handlers_unblock_matched(instance, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, func, nullptr);
}

gboolean ui_ask(const char* text) {
  if (ui_question_hook) return ui_question_hook(text);
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(ui.window), GTK_DIALOG_MODAL,
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), "TUVEX");
  accessible_set(dialog, "TUVEX", nullptr);
  g_signal_connect(dialog, "realize", G_CALLBACK(win32_realize), nullptr);
  gint response = win32_dialog_workaround(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_YES;
}

namespace {

void show_dialog(GtkWidget* parent, GtkMessageType type, const char* title, const char* text) {
  if (ui_dialog_hook) {
    ui_dialog_hook(type, title, text);
    return;
  }
  // A failure met while the program ends (the settings written at the end)
  // is still reported.
  if (dialog_run_quitting()) {
    dialog_run_unseen(title, text);
    return;
  }

  GtkWidget* dialog = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr,
                                             GTK_DIALOG_MODAL, type, GTK_BUTTONS_CLOSE, nullptr);
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), text);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  accessible_set(dialog, title, nullptr);  // announced by its title, not its kind
  if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  g_signal_connect(dialog, "realize", G_CALLBACK(win32_realize), nullptr);
  win32_dialog_workaround(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void show_status(int timeout_ms, const char* markup) {
  if (!ui.window) return;
  gtk_label_set_markup(GTK_LABEL(ui.l_clock), markup);
  schedule_clock(timeout_ms);
}

void report_over(bool over_window, GtkMessageType type, const char* title, const char* text) {
  show_dialog(over_window ? ui.window : nullptr, type, title, text);
}

const char* status_text() { return ui.l_clock ? gtk_label_get_label(GTK_LABEL(ui.l_clock)) : ""; }

}  // namespace

void ui_report_connect() { report_set({report_over, show_status, status_text}); }

void ui_dialog(GtkWidget* parent, GtkMessageType type, const char* title, const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_autofree char* text = g_markup_vprintf_escaped(format, args);
  va_end(args);
  show_dialog(parent, type, title, text);
}

gboolean ui_dialog_confirm_disconnect() { return ui_ask("Are you sure you want to disconnect?"); }

void ui_status(int timeout_ms, const char* format, ...) {
  if (!ui.window) return;
  va_list args;
  va_start(args, format);
  g_autofree char* markup = g_markup_vprintf_escaped(format, args);
  va_end(args);
  show_status(timeout_ms, markup);
}

void ui_decorations(gboolean decorated) {
  gtk_window_set_decorated(GTK_WINDOW(ui.window), decorated);
  gtk_window_set_resizable(GTK_WINDOW(ui.window), FALSE);
}

// Like the three functions after it, this reads the setting from conf, so the caller changes conf
// first and then calls it.
void ui_show_interference() {
  gtk_widget_set_visible(ui.box_interference, !conf.interface.hide_interference);
}
void ui_show_statusbar() { gtk_widget_set_visible(ui.l_clock, !conf.interface.hide_statusbar); }
void ui_show_radiotext() {
  for (GtkWidget* rt : ui.event_rt) gtk_widget_set_visible(rt, !conf.interface.hide_radiotext);
}
void ui_show_alignment() { gtk_widget_set_visible(ui.hs_align, conf.antenna.show_alignment); }

void ui_activate() { win32_grab_focus(ui.window); }

// Writes the date, time and connection counts, then arms a new timeout and returns FALSE to end
// the current one. Re-arming instead of repeating lets ui_status set a different delay once, after
// which the one-second rhythm resumes by itself.
gboolean ui_update_clock(gpointer label) {
  GDateTime* now = conf.interface.utc ? g_date_time_new_now_utc() : g_date_time_new_now_local();
  char* time = g_date_time_format(now, "%d-%m-%Y %H:%M:%S");
  g_date_time_unref(now);
  const char* zone = conf.interface.utc ? "UTC" : "LT";
  const char* guest = tuner.guest ? "  <b>(guest)</b>" : "";
  // Large enough for the longest form: two numbers of up to 11 characters, the 19 characters of
  // date and time, the zone and the guest mark come to 78. Text cut off inside the bold tag would
  // be invalid markup, so allow for this when lengthening a format.
  char text[101];
  // Guests are tested first because that form prints both counts: 3 online with 2 guests gives
  // "Online: 3 (+2)".
  if (tuner.online_guests)
    g_snprintf(text, sizeof(text), "Online: %d (+%d)  |  %s %s%s", tuner.online,
               tuner.online_guests, time, zone, guest);
  else if (tuner.online)
    g_snprintf(text, sizeof(text), "Online: %d  |  %s %s%s", tuner.online, time, zone, guest);
  else
    g_snprintf(text, sizeof(text), "%s %s", time, zone);
  g_free(time);
  gtk_label_set_markup(GTK_LABEL(label), text);
  ui.clock_timeout = g_timeout_add(1000, ui_update_clock, label);
  return FALSE;
}
