#pragma once
// The main window under test: built once per process on a private
// configuration, fed tuner lines through the real parser and handlers, with
// an injectable clock and a local link that records the commands sent.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Builds the window once (default settings, then `configure`); false when
// there is no display.
bool ui_test_start(const std::function<void()>& configure = {});

// Parses one tuner line and runs its handlers at once, as the main loop would.
void ui_test_feed(const char* line);
void ui_test_feed(std::initializer_list<const char*> lines);
// An RDS group given as four blocks and the error byte.
void ui_test_group(unsigned a, unsigned b, unsigned c, unsigned d, unsigned errors = 0);

// Runs pending main-loop work.
void ui_test_pump();

// A link to nowhere: commands sent through it are kept for ui_test_commands.
void ui_test_connect();
// Cancels the link and waits until the program has handled the disconnect.
void ui_test_disconnect();
// The command lines sent since the last call (the start command "x" omitted).
std::vector<std::string> ui_test_commands();

// For a tuner at the end of a real link (tuner-sim): the commands run on the
// real clock, and a serial link starts at once, without waiting for the
// tuner to restart.
void ui_test_live_tuner();

// The clock of the commands and the control synchronisation, in ms.
void ui_test_set_time_ms(gint64 ms);
void ui_test_advance_ms(gint64 ms);

// Dialogs the program would have shown: type, title and text.
struct ui_test_message {
  GtkMessageType type;
  std::string title;
  std::string text;
};
std::vector<ui_test_message>& ui_test_messages();
// Answers and records the window's Yes/No questions.
extern bool ui_test_answer;
std::vector<std::string>& ui_test_questions();

// Label contents: the text as shown, and the string as set (markup included).
std::string text_of(GtkWidget* label);
std::string markup_of(GtkWidget* label);
bool has_class(GtkWidget* widget, const char* name);

// Sends a mouse button event to a widget as the toolkit would; returns what
// the handlers answered.
gboolean ui_test_press(GtkWidget* widget, guint button, GdkEventType type = GDK_BUTTON_PRESS);

// A key event on the widget's window from the keyboard, with the keycode key
// bindings look up (BackSpace in an entry); free it with gdk_event_free.
GdkEvent* ui_test_key_event(GtkWidget* widget, GdkEventType type, guint keyval, guint state = 0);

// Replaces the scheduler's list of frequency and dwell time pairs.
void ui_test_set_scheduler(const std::vector<std::pair<int, int>>& entries);

// A new folder set as the screenshot folder while in scope; then the
// setting is cleared and the folder removed with what it holds.
class ui_test_screen_dir {
 public:
  ui_test_screen_dir();
  ~ui_test_screen_dir();
  ui_test_screen_dir(const ui_test_screen_dir&) = delete;
  ui_test_screen_dir& operator=(const ui_test_screen_dir&) = delete;
  const std::string& path() const { return path_; }
  // The name of a file in it, "" when it holds none.
  std::string first_file() const;

 private:
  std::string path_;
};

// The configuration file the window was started with.
const std::string& ui_test_conf_path();

// The default state between tests: disconnected, cleared, controls back.
void ui_test_reset();

// Base fixture for tests that need the window.
class UiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
  static bool have_window;
};
