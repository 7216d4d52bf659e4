#pragma once
// Modal dialogs that a quit request can end.
//
// A modal dialog runs a loop of its own inside the main loop. A signal
// handled in there must not destroy what the dialog's caller still uses
// (its parent window, the controller behind it): it asks to quit instead.
// Every running dialog then ends at once with DIALOG_RUN_QUIT, inner ones
// first, every dialog run afterwards ends before it shows, and the
// program's own teardown runs once all their loops are left and the callers
// are back in the main loop:
//
//   int response = dialog_run(GTK_DIALOG(dialog));
//   gtk_widget_destroy(dialog);
//   if (response == DIALOG_RUN_QUIT) return;   // no answer: go no further
//
//   // in the signal handler:
//   dialog_run_quit(teardown, data);

#include <gtk/gtk.h>

// The response of a dialog that a quit request ended or kept from showing.
// No GTK response has this value.
inline constexpr int DIALOG_RUN_QUIT = -1000;

// Shows the dialog modally and waits, as gtk_dialog_run does, until it gives
// a response (closing it gives GTK_RESPONSE_DELETE_EVENT), is hidden or
// destroyed (GTK_RESPONSE_NONE), or a quit is requested (DIALOG_RUN_QUIT,
// also for an answer given in the same moment). The dialog is not destroyed.
int dialog_run(GtkDialog* dialog);

// Dialogs running now (nested ones count each).
int dialog_run_depth();

// Ends every running dialog, also those GTK runs itself (a file chooser's
// overwrite question), and refuses new ones from now on. `teardown` runs
// once, from the main loop, when no dialog's loop is left; it may be null.
// Later requests change nothing.
void dialog_run_quit(void (*teardown)(gpointer), gpointer data);
bool dialog_run_quitting();

// A message that could not be shown because the program is quitting goes
// to standard error instead, as "program: title: text" (markup removed).
void dialog_run_unseen(const char* title, const char* markup);

// Back to the start, for tests that run several quits in one process.
void dialog_run_reset();
