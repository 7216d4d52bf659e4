#pragma once
// The connection dialog and the connect flow: choosing a serial port or a
// tuner server, opening the link, waiting for the tuner to become ready and
// sending it the local settings; and the main window's connect toggle.

#include <gtk/gtk.h>

#include <string>
#include <vector>

// The widgets of the open dialog.
struct connection_dialog_t {
  GtkWidget* dialog;
  GtkWidget* r_serial;
  GtkWidget* c_serial;  // text combo box with entry: found devices, or any path typed
  GtkWidget* r_tcp;
  GtkWidget* box_tcp1;
  GtkWidget* e_host;  // combo box with entry over ls_host
  GtkListStore* ls_host;
  GtkWidget* e_port;
  GtkWidget* box_tcp2;
  GtkWidget* e_password;
  GtkWidget* c_password;  // "Keep"
  GtkWidget* box_status_wrapper;
  GtkWidget* box_status;
  GtkWidget* spinner;
  GtkWidget* l_status;
  GtkWidget* box_button;
  GtkWidget* b_connect;
  GtkWidget* b_cancel;
};

// Opens the dialog; automatic presses OK at once (start-up with auto_connect).
// With a dialog already open, that one is brought forward.
void connection_dialog(gboolean automatic);
// The main window's connect toggle: opens the dialog or disconnects.
void connection_toggle(GtkToggleButton* button);
// OK: opens the serial port or starts the network worker.
void connection_dialog_connect();
// The 100 ms poll while waiting for the tuner to become ready.
gboolean connection_dialog_callback(gpointer data);
// Result and progress of the network opening, posted by its worker with the
// request record as data.
gboolean connection_socket_callback(gpointer conn);
gboolean connection_socket_callback_info(gpointer conn);
// The server refused the password.
void connection_socket_auth_fail();

// Dialog plumbing.
void connection_dialog_destroy(GtkWidget* widget, gpointer data);
gboolean connection_dialog_key(GtkWidget* widget, GdkEventKey* event, gpointer data);
void connection_dialog_select(GtkWidget* widget, gpointer radio);
void connection_dialog_unlock(gboolean sensitive);

// A link is open and the dialog waits for the tuner to become ready and
// take the local settings.
bool connection_waiting_for_tuner();

// The open dialog's widgets, or null when no dialog is open.
const connection_dialog_t* connection_dialog_widgets();

// The serial devices offered: links in <dev>/serial/by-id, then the ttyUSB*,
// ttyACM* and ttyS* devices of dev that exist (a ttyS* only when <sys>/<name>
// reports a UART behind it), each group in number order; then stored, unless
// it names one of them (ignoring case). dev and sys are "/dev" and
// "/sys/class/tty" for the dialog.
std::vector<std::string> connection_serial_ports(const char* dev, const char* sys,
                                                 const char* stored);
// The directories the dialog lists serial devices from (tests).
extern const char* connection_dev_dir;
extern const char* connection_sys_dir;

// How long a disconnect waits after "X" before closing the link, in ms.
extern int connection_disconnect_wait_ms;

// Shows the connect toggle as active or not, without running its handler.
void connect_button(gboolean active);
