#pragma once
// The modal dialogs of the pattern window: messages, questions, file choosers and About.

#include <gtk/gtk.h>

// Set by tests: called with each dialog while it runs; returns the response to give it, or
// GTK_RESPONSE_NONE when the hook clicked one of its buttons itself.
extern int (*pattern_ui_dialog_hook)(GtkDialog* dialog);

// A message; the arguments are escaped for markup before they go into the format.
void pattern_ui_dialog(GtkWidget* parent, GtkMessageType type, const char* title,
                       const char* format, ...) G_GNUC_PRINTF(4, 5);
// A message whose text is markup already, shown as it is.
void pattern_ui_dialog_markup(GtkWidget* parent, GtkMessageType type, const char* title,
                              const char* markup);
// A question with yes and no; true for yes. The text is markup.
bool pattern_ui_dialog_yesno(GtkWidget* parent, const char* title, const char* text);
// "There are some unsaved changes." with _Cancel, _Save and _Discard; returns the response.
int pattern_ui_dialog_ask_unsaved(GtkWidget* parent);

// File choosers; the result is a new file name (g_free) or null when cancelled.
char* pattern_ui_dialog_open(GtkWidget* parent);
char* pattern_ui_dialog_save(GtkWidget* parent);
char* pattern_ui_dialog_render(GtkWidget* parent);
char* pattern_ui_dialog_export(GtkWidget* parent);
// A list of new file names (g_slist_free_full with g_free), or null.
GSList* pattern_ui_dialog_import(GtkWidget* parent);

void pattern_ui_dialog_about(GtkWidget* parent);

// Whether the name ends in the extension, ASCII case ignored.
bool pattern_ui_dialog_has_ext(const char* name, const char* ext);
