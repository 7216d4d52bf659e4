#include "ui.h"

#include <cstdarg>

void (*ui_dialog_hook)(GtkMessageType type, const char* title, const char* text) = nullptr;

void ui_dialog(GtkWidget* parent, GtkMessageType type, const char* title, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = g_markup_vprintf_escaped(format, args);
  va_end(args);

  if (ui_dialog_hook) {
    ui_dialog_hook(type, title, text);
    g_free(text);
    return;
  }

  GtkWidget* dialog = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr,
                                             GTK_DIALOG_MODAL, type, GTK_BUTTONS_CLOSE, nullptr);
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), text);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  g_free(text);
}
