#pragma once
// The "RDS details" window: everything the decoder knows about the tuned
// station and the networks it reports, the reception statistics, a summary
// for the clipboard and the recording of the raw groups. It pulls from the
// decoder at most ten times a second, and only after something changed.

#include <gtk/gtk.h>

// Opens the window, or brings it to the front.
void rds_details_open();
void rds_details_close();
// The window, or null while it is closed.
GtkWidget* rds_details_window();

// For the main window's key handler: opens or closes the window when keyval
// is the rds_details key; true when the key was used.
bool rds_details_key(guint keyval);

// A click on the main window's RDS indicator opens the window. Connected to
// the main window, which receives the indicator's clicks.
gboolean rds_details_indicator_press(GtkWidget* widget, GdkEventButton* event, gpointer data);

// Something the window shows has changed (decoder callbacks, new groups).
void rds_details_dirty();
// Brings the window up to date now if it is marked dirty (the timer does this).
void rds_details_refresh();

// The label showing a row ("PI", "Clock time", "Other networks", ...), the
// copy and record buttons; null while the window is closed.
GtkWidget* rds_details_value(const char* caption);
GtkWidget* rds_details_copy_button();
GtkWidget* rds_details_record_button();
// The line that names the recording's file.
GtkWidget* rds_details_record_label();

// The plain-text summary the copy button puts on the clipboard; free with g_free.
char* rds_details_summary();
