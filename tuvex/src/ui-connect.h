#pragma once
// The connection dialog and the connect flow.

#include <gtk/gtk.h>

// Opens the dialog; automatic presses OK at once (start-up with auto_connect).
void connection_dialog(gboolean automatic);
// The main window's connect toggle: opens the dialog or disconnects.
void connection_toggle(GtkToggleButton* button);
// The server refused the password.
void connection_socket_auth_fail();
