#include "ui-connect.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "accessible.h"
#include "conf.h"
#include "tuner-conn.h"
#include "tuner.h"
#include "ui-signal.h"
#include "ui-tuner-set.h"
#include "ui.h"
#include "win32.h"

const char* connection_dev_dir = "/dev";
const char* connection_sys_dir = "/sys/class/tty";
int connection_disconnect_wait_ms = 100;

namespace {

connection_dialog_t w;           // widgets of the open dialog; w.dialog null when closed
conn_t* connecting = nullptr;    // the network request in progress
int wait_for_tuner = 0;          // a link is open and the tuner is not ready yet
guint dialog_callback = 0;       // the 100 ms poll
int successfully_connected = 0;  // the last attempt reached a ready tuner
// What a network attempt would keep once its login is good: the host for the
// history, and the password when Keep was checked (null otherwise).
gchar* attempt_host = nullptr;
gchar* attempt_password = nullptr;
guint dialog_serial = 0;            // tells a later dialog from the one that waited
gchar* offered_password = nullptr;  // what the password entry was filled with

void forget_attempt() {
  g_clear_pointer(&attempt_host, g_free);
  if (attempt_password) memset(attempt_password, 0, strlen(attempt_password));
  g_clear_pointer(&attempt_password, g_free);
}

// A good login: the host goes to the head of the history, and the password
// typed with Keep is kept. A guest was let in without it: the password was
// not good.
void keep_attempt() {
  if (attempt_host) conf_add_host(attempt_host);
  if (attempt_password && !tuner.guest) conf_keep_password(attempt_password);
  forget_attempt();
}

void show_status(const char* text, const char* reason = nullptr) {
  char* markup = reason && *reason ? g_markup_printf_escaped("<b>%s</b>\n%s", text, reason)
                                   : g_markup_printf_escaped("<b>%s</b>", text);
  gtk_label_set_markup(GTK_LABEL(w.l_status), markup);
  g_free(markup);
  gtk_widget_show(w.l_status);
}

// A device name made of prefix and a number only; the number, or -1.
long device_number(const char* name, const char* prefix) {
  size_t n = strlen(prefix);
  // "ttyUSB12" with prefix "ttyUSB" gives 12; the bare prefix, or a name such as "ttySAC0" with
  // prefix "ttyS", gives -1 because digits alone may follow.
  if (strncmp(name, prefix, n) != 0 || !name[n]) return -1;
  for (const char* p = name + n; *p; p++)
    if (*p < '0' || *p > '9') return -1;
  return strtol(name + n, nullptr, 10);
}

// The kernel keeps a node for every possible 8250 port; only those with a
// UART detected behind them (type not 0) are real ports.
bool uart_present(const char* sys, const char* name) {
  char* path = g_build_filename(sys, name, "type", nullptr);
  char* text = nullptr;
  bool present = true;  // no such information: trust the node
  if (g_file_get_contents(path, &text, nullptr, nullptr)) present = atoi(text) != 0;
  // After a failed read text is still null, which g_free accepts.
  g_free(text);
  g_free(path);
  return present;
}

std::vector<std::string> directory_names(const char* dir) {
  std::vector<std::string> names;
  // A directory that does not exist yields an empty list, not an error; by-id, for one, is absent
  // while no USB serial device is plugged in.
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The devices found are offered; any other path (a pseudo-terminal, a link
// made by a bridge) can be typed into the entry.
void fill_serial(GtkComboBoxText* combo) {
  std::vector<std::string> ports =
      connection_serial_ports(connection_dev_dir, connection_sys_dir, conf.connection.serial);
  int selected = -1;
  for (size_t i = 0; i < ports.size(); i++) {
    gtk_combo_box_text_append_text(combo, ports[i].c_str());
    // The first match wins. The comparison ignores case just as connection_serial_ports does, so a
    // stored port is found here whether it was detected or appended.
    if (selected < 0 && !g_ascii_strcasecmp(ports[i].c_str(), conf.connection.serial))
      selected = static_cast<int>(i);
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selected);
  if (selected < 0)
    gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), conf.connection.serial);
}

// Starts the reader thread on an open link and waits for the tuner.
void link_opened(int type, int64_t handle) {
  gtk_window_set_title(GTK_WINDOW(ui.window), ui.window_title);
  signal_clear();
  show_status("Waiting for tuner...");
  gtk_widget_set_sensitive(ui.b_connection, FALSE);
  // Tells the poll, the destroy handler and the login failure handler that this link still belongs
  // to the dialog. It is nonzero only while the dialog is open, which lets them use its widgets.
  wait_for_tuner = 1;
  tuner.thread = tuner_thread_new(type, handle);
  // A poll left from an earlier attempt is removed first, so that two never run side by side and
  // dialog_callback names the one that does.
  if (dialog_callback) g_source_remove(dialog_callback);
  dialog_callback = g_timeout_add(100, connection_dialog_callback, nullptr);
}

void connect_serial() {
  // The entry's text: a device from the list or a path typed in.
  char* port = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w.c_serial));
  if (!port || !port[0]) {
    g_free(port);
    return;
  }
  connection_dialog_unlock(FALSE);
  forget_attempt();
  g_snprintf(ui.window_title, sizeof ui.window_title, "%s / %s", "TUVEX", port);
  conf_update_string_const(&conf.connection.serial, port);
  conf.connection.network = FALSE;

  int64_t handle = -1;
  int error = 0;
  int result = tuner_open_serial(port, &handle, &error);
  if (result == 0) {
    g_free(port);
    link_opened(TUNER_THREAD_SERIAL, handle);
    return;
  }
  if (const char* message = tuner_open_serial_message(result)) {
    gchar* reason = tuner_open_serial_reason(port, error);
    show_status(message, reason);
    g_free(reason);
  }
  g_free(port);
  successfully_connected = 0;
  connection_dialog_unlock(TRUE);
}

void connect_network() {
  const char* host = gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(w.e_host))));
  const char* port = gtk_entry_get_text(GTK_ENTRY(w.e_port));
  const char* password = gtk_entry_get_text(GTK_ENTRY(w.e_password));
  // A port outside 1 to 65535 cannot be reached, nor stored.
  long port_number = strtol(port, nullptr, 10);
  if (!host[0] || port_number <= 0 || port_number > 65535) return;

  connection_dialog_unlock(FALSE);
  connecting = conn_new(host, port, password);
  connecting->progress_callback = connection_socket_callback_info;
  connecting->result_callback = connection_socket_callback;
  g_snprintf(ui.window_title, sizeof ui.window_title, "%s / %s", "TUVEX", host);
  conf.connection.port = static_cast<guint16>(port_number);
  conf.connection.network = TRUE;
  // The host and a password to keep wait for the tuner to be ready: a typing
  // error must not replace what works.
  forget_attempt();
  attempt_host = g_strdup(host);
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.c_password)))
    attempt_password = g_strdup(password);
  conn_start(connecting);
}

GtkWidget* labelled_button(const char* label, const char* icon) {
  GtkWidget* button = gtk_button_new_with_label(label);
  gtk_button_set_image(GTK_BUTTON(button),
                       gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON));
  gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
  return button;
}

GtkWidget* row(GtkWidget* box, GtkWidget* child) {
  gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
  return child;
}

void build() {
  w.dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.dialog), "Connect");
  gtk_window_set_transient_for(GTK_WINDOW(w.dialog), GTK_WINDOW(ui.window));
  gtk_window_set_modal(GTK_WINDOW(w.dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(w.dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(w.dialog), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(w.dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(GTK_WINDOW(w.dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_container_set_border_width(GTK_CONTAINER(w.dialog), 5);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
  gtk_container_add(GTK_CONTAINER(w.dialog), content);

  w.r_serial = row(content, gtk_radio_button_new_with_label(nullptr, "Serial port"));
  w.c_serial = row(content, gtk_combo_box_text_new_with_entry());
  fill_serial(GTK_COMBO_BOX_TEXT(w.c_serial));
  w.r_tcp = row(
      content, gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(w.r_serial), "TCP/IP"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(conf.connection.network ? w.r_tcp : w.r_serial),
                               TRUE);

  w.box_tcp1 = row(content, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3));
  gtk_box_pack_start(GTK_BOX(w.box_tcp1), gtk_label_new("Host:"), FALSE, FALSE, 0);
  w.ls_host = gtk_list_store_new(1, G_TYPE_STRING);
  for (gchar** host = conf.connection.host; host && *host; host++)
    gtk_list_store_insert_with_values(w.ls_host, nullptr, -1, 0, *host, -1);
  w.e_host = gtk_combo_box_new_with_model_and_entry(GTK_TREE_MODEL(w.ls_host));
  g_object_unref(w.ls_host);  // the combo box holds it
  gtk_combo_box_set_entry_text_column(GTK_COMBO_BOX(w.e_host), 0);
  gtk_combo_box_set_active(GTK_COMBO_BOX(w.e_host), 0);
  gtk_box_pack_start(GTK_BOX(w.box_tcp1), w.e_host, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(w.box_tcp1), gtk_label_new("Port:"), FALSE, FALSE, 0);
  w.e_port = gtk_entry_new();
  gtk_entry_set_max_length(GTK_ENTRY(w.e_port), 5);
  gtk_entry_set_width_chars(GTK_ENTRY(w.e_port), 5);
  char port[16];
  g_snprintf(port, sizeof port, "%u", static_cast<unsigned>(conf.connection.port));
  gtk_entry_set_text(GTK_ENTRY(w.e_port), port);
  gtk_box_pack_start(GTK_BOX(w.box_tcp1), w.e_port, FALSE, FALSE, 0);

  w.box_tcp2 = row(content, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3));
  gtk_box_pack_start(GTK_BOX(w.box_tcp2), gtk_label_new("Password:"), FALSE, FALSE, 0);
  w.e_password = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(w.e_password), 20);
  gtk_entry_set_visibility(GTK_ENTRY(w.e_password), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(w.e_password), GTK_INPUT_PURPOSE_PASSWORD);
  gtk_entry_set_text(GTK_ENTRY(w.e_password), conf.connection.password);
  g_free(offered_password);
  offered_password = g_strdup(conf.connection.password);
  gtk_box_pack_start(GTK_BOX(w.box_tcp2), w.e_password, TRUE, TRUE, 0);
  w.c_password = gtk_check_button_new_with_label("Keep");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.c_password), conf.connection.password[0] != 0);
  gtk_box_pack_start(GTK_BOX(w.box_tcp2), w.c_password, FALSE, FALSE, 0);

  w.box_status_wrapper = row(content, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  w.box_status = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
  gtk_widget_set_halign(w.box_status, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(w.box_status_wrapper), w.box_status, TRUE, TRUE, 0);
  w.spinner = gtk_spinner_new();
  gtk_box_pack_start(GTK_BOX(w.box_status), w.spinner, FALSE, FALSE, 0);
  w.l_status = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(w.l_status), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(w.l_status), 40);
  gtk_box_pack_start(GTK_BOX(w.box_status), w.l_status, FALSE, FALSE, 0);

  w.box_button = row(content, gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL));
  gtk_button_box_set_layout(GTK_BUTTON_BOX(w.box_button), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(w.box_button), 5);
  w.b_connect = labelled_button("OK", "gtk-ok");
  gtk_container_add(GTK_CONTAINER(w.box_button), w.b_connect);
  w.b_cancel = labelled_button("Cancel", "gtk-cancel");
  gtk_container_add(GTK_CONTAINER(w.box_button), w.b_cancel);

  // Connected after the values are in, so that filling selects nothing.
  g_signal_connect(w.c_serial, "changed", G_CALLBACK(connection_dialog_select), w.r_serial);
  g_signal_connect(w.e_host, "changed", G_CALLBACK(connection_dialog_select), w.r_tcp);
  g_signal_connect(w.e_port, "changed", G_CALLBACK(connection_dialog_select), w.r_tcp);
  g_signal_connect(w.e_password, "changed", G_CALLBACK(connection_dialog_select), w.r_tcp);
  g_signal_connect(w.c_password, "toggled", G_CALLBACK(connection_dialog_select), w.r_tcp);
  g_signal_connect(w.dialog, "key-press-event", G_CALLBACK(connection_dialog_key), nullptr);
  g_signal_connect_swapped(w.b_connect, "clicked", G_CALLBACK(connection_dialog_connect), nullptr);
  g_signal_connect_swapped(w.b_cancel, "clicked", G_CALLBACK(gtk_widget_destroy), w.dialog);
  g_signal_connect(w.dialog, "destroy", G_CALLBACK(connection_dialog_destroy), nullptr);
}

}  // namespace

// Lists stable by-id links first, then the ttyUSB, ttyACM and ttyS nodes, and last the stored port
// if it is not among them. A USB adapter can appear twice, by its link and by its node.
std::vector<std::string> connection_serial_ports(const char* dev, const char* sys,
                                                 const char* stored) {
  std::vector<std::string> ports;

  char* by_id = g_build_filename(dev, "serial", "by-id", nullptr);
  std::vector<std::string> links = directory_names(by_id);
  // readdir gives no useful order, so sorting keeps the list the same from one opening to the
  // next.
  std::sort(links.begin(), links.end());
  for (const std::string& name : links) {
    char* path = g_build_filename(by_id, name.c_str(), nullptr);
    struct stat st;
    if (stat(path, &st) == 0) ports.emplace_back(path);  // a link to a device that is there
    g_free(path);
  }
  g_free(by_id);

  std::vector<std::string> names = directory_names(dev);
  for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    // Pairs sort by number first, so ttyUSB2 comes before ttyUSB10; sorting by name would reverse
    // them.
    std::vector<std::pair<long, std::string>> found;
    for (const std::string& name : names) {
      long number = device_number(name.c_str(), prefix);
      if (number < 0) continue;
      // Only ttyS nodes can exist without hardware behind them; the USB names skip this test.
      if (!strcmp(prefix, "ttyS") && !uart_present(sys, name.c_str())) continue;
      found.emplace_back(number, name);
    }
    std::sort(found.begin(), found.end());
    for (const auto& [number, name] : found) {
      char* path = g_build_filename(dev, name.c_str(), nullptr);
      ports.emplace_back(path);
      g_free(path);
    }
  }

  // Kept even when the device is not there now, so that an unplugged adapter or a typed path
  // remains selected.
  if (stored && stored[0] &&
      std::none_of(ports.begin(), ports.end(), [stored](const std::string& port) {
        return !g_ascii_strcasecmp(port.c_str(), stored);
      }))
    ports.emplace_back(stored);
  return ports;
}

bool connection_waiting_for_tuner() { return wait_for_tuner != 0; }

const connection_dialog_t* connection_dialog_widgets() { return w.dialog ? &w : nullptr; }

namespace {

// The kept password has been read (or could not be): the dialog that was
// opened before offers it, unless something was typed over the old one, and
// connects when it was to do so at once.
// The data: the dialog's serial number, shifted, and whether to connect.
void secret_read(gpointer data) {
  guint wait = GPOINTER_TO_UINT(data);
  if (w.dialog && (wait >> 1) == (dialog_serial & (G_MAXUINT >> 1))) {
    const char* shown = gtk_entry_get_text(GTK_ENTRY(w.e_password));
    if (!g_strcmp0(shown, offered_password) && g_strcmp0(shown, conf.connection.password)) {
      // Filled as the dialog was built: nothing selects the TCP choice.
      g_signal_handlers_block_by_func(w.e_password, (gpointer)connection_dialog_select, w.r_tcp);
      g_signal_handlers_block_by_func(w.c_password, (gpointer)connection_dialog_select, w.r_tcp);
      gtk_entry_set_text(GTK_ENTRY(w.e_password), conf.connection.password);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.c_password),
                                   conf.connection.password[0] != 0);
      g_signal_handlers_unblock_by_func(w.c_password, (gpointer)connection_dialog_select, w.r_tcp);
      g_signal_handlers_unblock_by_func(w.e_password, (gpointer)connection_dialog_select, w.r_tcp);
      g_free(offered_password);
      offered_password = g_strdup(conf.connection.password);
    }
    if ((wait & 1) && gtk_widget_get_sensitive(w.b_connect)) connection_dialog_connect();
  }
}

}  // namespace

void connection_dialog(gboolean automatic) {
  if (w.dialog) {
    gtk_window_present(GTK_WINDOW(w.dialog));
    return;
  }
  connecting = nullptr;
  wait_for_tuner = 0;
  // The dialog offers the kept password; the key ring may take its time.
  conf_read_secret();
  dialog_serial++;
  build();
  if (ui.b_ontop && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_ontop)))
    gtk_window_set_keep_above(GTK_WINDOW(w.dialog), TRUE);

  gtk_widget_show_all(w.dialog);
  // What screen readers call the fields: the combo boxes' entries by hand.
  accessible_set(gtk_bin_get_child(GTK_BIN(w.c_serial)), "Serial port", nullptr);
  accessible_set(gtk_bin_get_child(GTK_BIN(w.e_host)), "Host", nullptr);
  accessible_name_fields(w.dialog);
  gtk_widget_hide(w.spinner);
  gtk_widget_hide(w.l_status);
  connect_button(FALSE);

  // Connecting at once waits for the kept password: within its bound, the
  // key ring's answer comes first.
  bool now = automatic || (conf.interface.auto_reconnect && successfully_connected);
  conf_secret_when_read(secret_read, GUINT_TO_POINTER((dialog_serial << 1) | (now ? 1u : 0u)));
  if (w.dialog && conf.interface.dark_theme) win32_dark_titlebar(w.dialog);
}

// FALSE locks the input fields and starts the spinner, TRUE undoes both. Cancel is left out of the
// list so that a running attempt can be abandoned. The dialog must be open, since the widgets are
// used unchecked.
void connection_dialog_unlock(gboolean sensitive) {
  for (GtkWidget* widget : {w.r_serial, w.r_tcp, w.c_serial, w.e_host, w.e_port, w.e_password,
                            w.c_password, w.b_connect})
    gtk_widget_set_sensitive(widget, sensitive);
  if (sensitive) {
    gtk_spinner_stop(GTK_SPINNER(w.spinner));
    gtk_widget_hide(w.spinner);
  } else {
    gtk_widget_show(w.spinner);
    gtk_spinner_start(GTK_SPINNER(w.spinner));
  }
}

// The user data is the radio button the edited field belongs to, so typing a host, for example,
// selects TCP/IP.
void connection_dialog_select(GtkWidget*, gpointer radio) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), TRUE);
}

gboolean connection_dialog_key(GtkWidget*, GdkEventKey* event, gpointer) {
  switch (event->keyval) {
    case GDK_KEY_Escape:
      gtk_widget_destroy(w.dialog);
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      // The button is insensitive while an attempt runs, which keeps Enter from starting a second
      // one. The key is consumed either way.
      if (gtk_widget_get_sensitive(w.b_connect)) connection_dialog_connect();
      return TRUE;
    default:
      return FALSE;
  }
}

void connection_dialog_connect() {
  if (!w.dialog) return;
  // The previous link (a refused login, say) is still closing.
  if (tuner.thread) return;
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.r_serial)))
    connect_serial();
  else
    connect_network();
}

gboolean connection_socket_callback_info(gpointer data) {
  auto* conn = static_cast<conn_t*>(data);
  if (conn->canceled.load() || !w.dialog) return G_SOURCE_REMOVE;
  // The step current now, which may be later than the one that posted this.
  if (const char* text = conn_progress_message(conn->state.load())) show_status(text);
  return G_SOURCE_REMOVE;
}

gboolean connection_socket_callback(gpointer data) {
  auto* conn = static_cast<conn_t*>(data);
  if (!w.dialog) conn_cancel(conn);
  // Abandoned: a connected socket is closed, nothing is shown.
  if (conn_release_if_abandoned(conn)) return G_SOURCE_REMOVE;
  if (connecting == conn) connecting = nullptr;
  int state = conn->state.load();
  if (state == CONN_CONNECTED) {
    link_opened(TUNER_THREAD_SOCKET, conn->sock.load());
  } else if (const char* message = conn_message(state)) {
    gchar* reason = conn_reason(conn);
    show_status(message, reason);
    g_free(reason);
    connection_dialog_unlock(TRUE);
  }
  conn_free(conn);
  return G_SOURCE_REMOVE;
}

gboolean connection_dialog_callback(gpointer) {
  if (!tuner.thread) {
    // The reader thread has ended.
    dialog_callback = 0;
    forget_attempt();
    if (wait_for_tuner) {
      wait_for_tuner = 0;
      if (w.dialog) {
        connection_dialog_unlock(TRUE);
        show_status("Connection has been unexpectedly closed.");
      }
    }
    successfully_connected = 0;
    return G_SOURCE_REMOVE;
  }
  if (!tuner.ready) return G_SOURCE_CONTINUE;

  dialog_callback = 0;
  successfully_connected = 1;
  keep_attempt();
  if (tuner.push_settings) tuner_push_settings();
  connect_button(TRUE);
  gtk_widget_set_sensitive(ui.b_connection, TRUE);
  wait_for_tuner = 0;
  if (w.dialog) gtk_widget_destroy(w.dialog);
  return G_SOURCE_REMOVE;
}

void connection_socket_auth_fail() {
  if (!wait_for_tuner) return;
  show_status("Incorrect password.");
  connection_dialog_unlock(TRUE);
  // Marks the failure as already reported. The poll runs on until the thread has ended, and
  // connection_dialog_connect refuses a new attempt until then.
  wait_for_tuner = 0;
}

void connection_dialog_destroy(GtkWidget*, gpointer) {
  if (connecting) {
    conn_cancel(connecting);  // the worker ends on its own; its result frees the request
    connecting = nullptr;
  }
  if (wait_for_tuner) {
    tuner_thread_cancel(tuner.thread);
    wait_for_tuner = 0;
  }
  if (dialog_callback) {
    g_source_remove(dialog_callback);
    dialog_callback = 0;
  }
  forget_attempt();
  g_clear_pointer(&offered_password, g_free);
  w = connection_dialog_t{};
}

void connection_toggle(GtkToggleButton*) {
  if (tuner.thread) {
    // The click has already flipped the toggle although the link is still open, so the connected
    // state is set again before asking; answering no then leaves it correct.
    connect_button(TRUE);
    if (conf.interface.disconnect_confirm && !ui_dialog_confirm_disconnect()) return;
    if (!tuner.thread) return;  // the link ended while the question was open
    tuner_write(tuner.thread, "X");
    // Keeps further clicks out while the link closes.
    gtk_widget_set_sensitive(ui.b_connection, FALSE);
    // The thread object stays valid meanwhile: its end is handled on this loop.
    g_usleep(static_cast<gulong>(connection_disconnect_wait_ms) * 1000);
    tuner_thread_cancel(tuner.thread);
    return;
  }
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_cw), FALSE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_ccw), FALSE);
  // Not an automatic call, yet the dialog may still connect at once when auto_reconnect is set and
  // the last attempt succeeded.
  connection_dialog(FALSE);
}

void connect_button(gboolean active) {
  ui_block(ui.b_connection, (gpointer)connection_toggle);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.b_connection), active);
  ui_unblock(ui.b_connection, (gpointer)connection_toggle);
  gtk_widget_set_tooltip_text(ui.b_connection, active ? "Disconnect" : "Connect");
}
