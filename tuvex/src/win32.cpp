#include "win32.h"

#include <glib-unix.h>
#include <csignal>

#include <cstdio>
#include <initializer_list>

#include "conf.h"
#include "desktop-glue.h"
#include "dialog-run.h"
#include "log.h"
#include "rds-record.h"

bool win32_font = false;

namespace {

GtkWidget* const* main_window = nullptr;
GtkWidget* const* main_ontop = nullptr;

// Runs once no dialog's loop is left, so nothing a dialog's caller still
// uses is destroyed under it.
void close_window(gpointer) {
  conf_write();
  if (main_window && *main_window) gtk_widget_destroy(*main_window);
}

}  // namespace

void win32_init() {
  // The private font: only for this process, and only when it was shipped.
  // Called before any widget holds a Pango context.
  win32_font = desktop_font_add(WIN32_FONT_FILE);
  // Sockets need no start-up here; a peer that goes away makes a write fail.
  desktop_sigpipe_ignore();
  desktop_style_init();
}

void win32_cleanup() {
  if (win32_font) {
    desktop_font_remove();
    win32_font = false;
  }
  desktop_sigpipe_restore();
}

gboolean win32_uri(GtkWidget* widget, const gchar* uri, gpointer) {
  GError* error = nullptr;
  if (!desktop_open_uri(widget, uri, &error)) {
    printf("win32_uri: %s\n", error->message);
    g_error_free(error);
  }
  return TRUE;
}

void win32_set_main(GtkWidget* const* window, GtkWidget* const* ontop) {
  main_window = window;
  main_ontop = ontop;
}

gint win32_dialog_workaround(GtkDialog* dialog) {
  GtkWidget* ontop = main_ontop ? *main_ontop : nullptr;
  if (ontop && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ontop)))
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog_run(dialog);
}

void win32_signals_init() {
  for (int signum : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signum, win32_terminate, nullptr);
}

gboolean win32_terminate(gpointer) {
  // What was received is on disk before anything that could wait.
  log_cleanup();
  rds_record_shutdown();
  dialog_run_quit(close_window, nullptr);
  return G_SOURCE_CONTINUE;
}

void win32_realize(GtkWidget* widget, gpointer) {
  if (desktop_prefers_dark(widget)) win32_dark_titlebar(widget);
}

void win32_dark_titlebar(GtkWidget* widget) { desktop_dark_titlebar(widget); }

void win32_grab_focus(GtkWidget* window) { desktop_present(window); }
