#pragma once
// How the modules below the window tell the user something: a message dialog
// or a status-bar text. The window connects itself here (ui_report_connect);
// until it does, a dialog's text goes to standard error and a status is dropped.
// Each argument of a format is markup-escaped, as by ui_dialog and ui_status.

#include <gtk/gtk.h>

struct report_hooks_t {
  // over_window: centred over the main window rather than on the screen.
  void (*dialog)(bool over_window, GtkMessageType type, const char* title, const char* text);
  void (*status)(int timeout_ms, const char* markup);
  // The status bar's text now ("" without a window).
  const char* (*status_text)();
};

void report_set(const report_hooks_t& hooks);

void report_dialog(bool over_window, GtkMessageType type, const char* title, const char* format,
                   ...) G_GNUC_PRINTF(4, 5);
void report_status(int timeout_ms, const char* format, ...) G_GNUC_PRINTF(2, 3);
const char* report_status_text();
