/*
 * Builds the program's main window once per process, with its dialogs, questions, quitting and
 * clock replaced by test versions, and lets tests drive it. Lines fed in go through the program's
 * parser to a sink that runs each handler before the call returns. Commands come back over a
 * socket pair and collect in a buffer until a test asks for them. ui_test_start must come before
 * feeding or resetting; the UiTest fixture calls it for each suite and resets the shared state
 * before each test.
 */
#include "support/ui_fixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "conf.h"
#include "resources.h"
#include "support/log_guard.h"
#include "support/temp_dir.h"
#include "tuner-callbacks.h"
#include "tuner.h"
#include "ui-meter.h"
#include "ui-tuner-set.h"
#include "ui-window.h"
#include "ui.h"

bool ui_test_answer = true;
bool UiTest::have_window = false;

namespace {

bool started = false;
bool window_ok = false;
// In microseconds; it stands still until ui_test_set_time_ms or ui_test_advance_ms moves it.
gint64 fake_us = G_GINT64_CONSTANT(1700000000) * G_USEC_PER_SEC;
// The test's end of the socket pair, -1 when there is no link.
int peer = -1;
std::string conf_path;
// Bytes read from the peer but not yet handed out; an unfinished last line waits here for the next
// call.
std::string received;
std::vector<ui_test_message> messages;
std::vector<std::string> questions;

void dialog_hook(GtkMessageType type, const char* title, const char* text) {
  messages.push_back({type, title ? title : "", text ? text : ""});
}

gboolean question_hook(const char* text) {
  questions.emplace_back(text);
  return ui_test_answer;
}

void quit_hook() {}

gint64 fake_clock() { return fake_us; }

// Values from the parser go straight to their handlers, in order.
void post_now(void*, GSourceFunc handler, gpointer data) { handler(data); }
const tuner_sink_t sync_sink = {post_now, nullptr};

// Relies on the peer being non-blocking: the loop ends when nothing more is waiting, where a
// blocking read would hang on an open link.
void read_peer() {
  if (peer < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = read(peer, buffer, sizeof(buffer))) > 0) received.append(buffer, n);
}

}  // namespace

bool ui_test_start(const std::function<void()>& configure) {
  // Later calls return the first outcome and ignore their configure argument, so the first call
  // decides the settings.
  if (started) return window_ok;
  started = true;
  log_guard_install();
  // Must come before gtk_init_check, which would otherwise adopt the user's locale and with it,
  // for instance, a decimal comma.
  gtk_disable_setlocale();
  if (!getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) return false;

  // The program's icons, as start-up registers them.
  icons_register();

  // The hooks are set before the configuration and the window are made, so that a dialog raised by
  // either is recorded instead of waiting for an answer.
  ui_dialog_hook = dialog_hook;
  ui_question_hook = question_hook;
  ui_quit_hook = quit_hook;
  ui_destroy_wait_ms = 1;
  conf_secret_enabled = false;

  // Every test case runs in a process of its own: each folder goes with its process.
  static std::string dir;
  dir = make_temp_dir("tuvex-ui-XXXXXX");
  // The folder name is static because this handler runs after the function has returned.
  // Registered after the string was constructed, the handler also runs before the string is
  // destroyed.
  std::atexit([] { remove_tree(dir); });
  char* path = g_build_filename(dir.c_str(), "tuvex.conf", nullptr);
  conf_path = path;
  conf_init(path);  // no file yet: defaults, and a file written with them
  g_free(path);
  messages.clear();

  // Tests describe the light theme unless they ask otherwise.
  conf.interface.dark_theme = FALSE;
  // Runs after the defaults are loaded and before ui_init, so the window is built with the changed
  // settings, the theme included.
  if (configure) configure();
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               conf.interface.dark_theme, nullptr);

  tuner_set_clock = fake_clock;
  ui_init();
  ui_test_pump();
  window_ok = true;
  return true;
}

void ui_test_feed(const char* line) { tuner_parse_line(line, &sync_sink); }

void ui_test_feed(std::initializer_list<const char*> lines) {
  for (const char* line : lines) ui_test_feed(line);
}

void ui_test_group(unsigned a, unsigned b, unsigned c, unsigned d, unsigned errors) {
  char line[32];
  // Blocks 0xC202, 0x0408, 0xE20D and 0x4242 without errors give "RC2020408E20D424200". The widths
  // are minimums, so a block above 0xFFFF would shift the digits after it.
  snprintf(line, sizeof(line), "R%04X%04X%04X%04X%02X", a, b, c, d, errors);
  ui_test_feed(line);
}

void ui_test_pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void ui_test_connect() {
  int fds[2];
  // A failed ASSERT_EQ returns from this helper only; the calling test goes on, without a link.
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  peer = fds[1];
  received.clear();
  tuner.thread = tuner_thread_new(TUNER_THREAD_SOCKET, fds[0]);
}

void ui_test_disconnect() {
  if (!tuner.thread) return;
  // Cancelling does not clear tuner.thread at once, so the main loop is run until it is null, for
  // at most 5 seconds. The peer is closed after that, so that the link ends by the cancel and not
  // by an end of file.
  tuner_thread_cancel(tuner.thread);
  gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (tuner.thread && g_get_monotonic_time() < end) {
    gtk_main_iteration_do(FALSE);
    g_usleep(1000);
  }
  EXPECT_EQ(nullptr, tuner.thread) << "the link did not close";
  if (peer >= 0) close(peer);
  peer = -1;
}

std::vector<std::string> ui_test_commands() {
  read_peer();
  std::vector<std::string> lines;
  size_t start = 0, end;
  // With "x\nT87500\nA" received, the result is "T87500", and "A" stays in the buffer until its
  // line feed arrives.
  while ((end = received.find('\n', start)) != std::string::npos) {
    std::string line = received.substr(start, end - start);
    if (line != "x") lines.push_back(line);
    start = end + 1;
  }
  received.erase(0, start);
  return lines;
}

void ui_test_live_tuner() {
  // Both settings last for the rest of the process; moving the test clock has no effect on
  // commands after this.
  tuner_set_clock = g_get_real_time;
  tuner_thread_serial_delay_us = 0;
}

void ui_test_set_time_ms(gint64 ms) { fake_us = ms * 1000; }
void ui_test_advance_ms(gint64 ms) { fake_us += ms * 1000; }

const std::string& ui_test_conf_path() { return conf_path; }

std::vector<ui_test_message>& ui_test_messages() { return messages; }
std::vector<std::string>& ui_test_questions() { return questions; }

std::string text_of(GtkWidget* label) {
  // The program's own text widgets have their own getters; any other widget passed in must be a
  // GtkLabel.
  if (ui_is_text(label)) return ui_text_get_text(label);
  const char* text = gtk_label_get_text(GTK_LABEL(label));
  return text ? text : "";
}

std::string markup_of(GtkWidget* label) {
  if (ui_is_text(label)) return ui_text_get_label(label);
  const char* text = gtk_label_get_label(GTK_LABEL(label));
  return text ? text : "";
}

bool has_class(GtkWidget* widget, const char* name) {
  return gtk_style_context_has_class(gtk_widget_get_style_context(widget), name);
}

gboolean ui_test_press(GtkWidget* widget, guint button, GdkEventType type) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = gtk_widget_get_window(widget);
  // gdk_event_free drops a reference to the window, so the event takes one of its own. A widget
  // not yet realized has no window.
  event->button.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
  event->button.button = button;
  event->button.time = GDK_CURRENT_TIME;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gboolean handled = FALSE;
  // Emitting the signal directly calls the handlers before this returns, without a trip through
  // the display server.
  g_signal_emit_by_name(widget, "button-press-event", event, &handled);
  gdk_event_free(event);
  return handled;
}

GdkEvent* ui_test_key_event(GtkWidget* widget, GdkEventType type, guint keyval, guint state) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = gtk_widget_get_window(widget);
  event->key.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
  event->key.keyval = keyval;
  event->key.state = state;
  event->key.time = GDK_CURRENT_TIME;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  // A key value missing from the current keymap leaves the keycode and group at 0; otherwise the
  // first match is used.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &n) &&
      n > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  return event;
}

void ui_test_set_scheduler(const std::vector<std::pair<int, int>>& entries) {
  // The configuration owns both arrays, so they are freed and allocated with GLib and replaced
  // together with the count. An empty list leaves them null.
  g_free(conf.scheduler.freqs);
  g_free(conf.scheduler.timeouts);
  conf.scheduler.count = entries.size();
  conf.scheduler.freqs = entries.empty() ? nullptr : g_new(gint, entries.size());
  conf.scheduler.timeouts = entries.empty() ? nullptr : g_new(gint, entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    conf.scheduler.freqs[i] = entries[i].first;
    conf.scheduler.timeouts[i] = entries[i].second;
  }
}

ui_test_screen_dir::ui_test_screen_dir() : path_(make_temp_dir("tuvex-shot-XXXXXX")) {
  conf_update_string_const(&conf.logs.screen_dir, path_.c_str());
}

ui_test_screen_dir::~ui_test_screen_dir() {
  // The setting is cleared first, so that it does not name a folder already removed.
  conf_update_string_const(&conf.logs.screen_dir, "");
  if (!path_.empty()) remove_tree(path_);
}

std::string ui_test_screen_dir::first_file() const {
  GDir* listing = g_dir_open(path_.c_str(), 0, nullptr);
  const char* name = listing ? g_dir_read_name(listing) : nullptr;
  // The name belongs to the listing and must be copied before that is closed. Entries come in no
  // set order, so the result is predictable only with a single file.
  std::string result = name ? name : "";
  if (listing) g_dir_close(listing);
  return result;
}

void ui_test_reset() {
  // The link is closed and pending work is run before anything is cleared, since both can still
  // change the tuner's state or record dialogs.
  ui_test_disconnect();
  ui_test_pump();
  tuner_clear_all();
  tuner_set_reset_request();
  ui_test_advance_ms(60000);  // no control is held any more
  ui_test_commands();
  messages.clear();
  questions.clear();
  ui_test_answer = true;
}

void UiTest::SetUpTestSuite() { have_window = ui_test_start(); }

void UiTest::SetUp() {
  // GTEST_SKIP returns from here, so the reset is not reached without a window. TearDown still
  // runs after a skip, hence its own check.
  if (!have_window) GTEST_SKIP() << "no display";
  ui_test_reset();
}

void UiTest::TearDown() {
  if (have_window) ui_test_disconnect();
}
