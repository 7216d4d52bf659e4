#include "ui-connect.h"

#include "tuner.h"
#include "ui.h"

// The connection dialog is not built yet: the toggle only keeps showing
// whether a link is open.
void connection_dialog(gboolean) {}

void connection_toggle(GtkToggleButton*) { connect_button(tuner.thread != nullptr); }

void connection_socket_auth_fail() {}
