// The platform glue under a real X server: private font, default style,
// SIGPIPE, dark title bars, links, dialogs above an on-top window, and
// bringing the main window forward.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <fontconfig/fontconfig.h>
#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "support/log_guard.h"
#include "ui.h"
#include "win32.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// GTK 3 leaks the parent window's id that it hands to the launched handler
// (a few bytes per link); the leak checker is told to look away meanwhile.
struct gtk_leaks_allowed {
#if defined(__SANITIZE_ADDRESS__)
  // Leaks of blocks allocated while this object lives are ignored. Disable and enable must pair
  // up, which the constructor and destructor ensure even when a test returns early. Without the
  // address sanitizer the type is empty.
  gtk_leaks_allowed() { __lsan_disable(); }
  ~gtk_leaks_allowed() { __lsan_enable(); }
#endif
};

// Set by SetUpTestSuite before the link handler is installed. Tests put their files below it, and
// TearDownTestSuite deletes the whole tree.
std::string temp_dir;

// A scheme of our own whose desktop handler writes the URI it was given into
// a file, so that opening a link can be seen without a browser.
void install_uri_handler() {
  std::string data = temp_dir + "/data", config = temp_dir + "/config";
  g_mkdir_with_parents((data + "/applications").c_str(), 0700);
  g_mkdir_with_parents(config.c_str(), 0700);
  std::string handler = temp_dir + "/handler.sh";
  // The script writes to a temporary name and then renames it within the same directory, so a test
  // waiting for "opened" cannot find it half written.
  std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > " + temp_dir + "/opened.tmp && mv " +
                       temp_dir + "/opened.tmp " + temp_dir + "/opened\n";
  g_file_set_contents(handler.c_str(), script.c_str(), -1, nullptr);
  // The desktop entry runs this file directly, so it needs the execute bit, which a freshly
  // written file lacks.
  g_chmod(handler.c_str(), 0700);
  // The launcher replaces %u with the link, which the script receives as its first argument. The
  // MimeType line ties the entry to the tuvex-test scheme.
  std::string desktop =
      "[Desktop Entry]\nType=Application\nName=Link test\nNoDisplay=true\nExec=" + handler +
      " %u\nMimeType=x-scheme-handler/tuvex-test;\n";
  g_file_set_contents((data + "/applications/tuvex-link-test.desktop").c_str(), desktop.c_str(), -1,
                      nullptr);
  // Names the entry above as the default for the scheme, so the launch does not depend on what
  // else the desktop has installed.
  g_file_set_contents(
      (config + "/mimeapps.list").c_str(),
      "[Default Applications]\nx-scheme-handler/tuvex-test=tuvex-link-test.desktop\n", -1, nullptr);
  // Read by GIO once, on first use: set before the toolkit starts.
  g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
}

// Runs the main loop until the condition holds, or returns false after the timeout. The condition
// is tested before the clock, so one that already holds succeeds at once.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000) {
  gint64 end = g_get_monotonic_time() + timeout_ms * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    // Handles the pending events without blocking; a blocking call could sleep past the deadline
    // when nothing arrives.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5000);
  }
  return true;
}

// Reads the window property that tells the window manager which title bar to draw, or gives an
// empty string if it is not set. The widget must be realized, as it has no GDK window before that.
std::string theme_variant(GtkWidget* window) {
  GdkAtom type;
  gint format, length;
  guchar* data = nullptr;
  if (!gdk_property_get(gtk_widget_get_window(window), gdk_atom_intern("_GTK_THEME_VARIANT", FALSE),
                        gdk_atom_intern("UTF8_STRING", FALSE), 0, 64, FALSE, &type, &format,
                        &length, &data))
    return "";
  // Built with the reported length, so the result does not depend on a terminating zero.
  std::string variant(reinterpret_cast<char*>(data), length);
  g_free(data);
  return variant;
}

bool keeps_above(GtkWidget* window) {
  GdkAtom type;
  gint format, length;
  guchar* data = nullptr;
  // GDK_NONE as the type accepts whatever type the property has.
  if (!gdk_property_get(gtk_widget_get_window(window), gdk_atom_intern("_NET_WM_STATE", FALSE),
                        GDK_NONE, 0, 64, FALSE, &type, &format, &length, &data))
    return false;
  GdkAtom above = gdk_atom_intern("_NET_WM_STATE_ABOVE", FALSE);
  bool found = false;
  GdkAtom* atoms = reinterpret_cast<GdkAtom*>(data);
  // GDK converts the X atoms to its own pointer-sized ones and reports the length in bytes, so 16
  // bytes on a 64-bit system are two atoms.
  for (size_t i = 0; i < length / sizeof(GdkAtom); i++) found |= atoms[i] == above;
  g_free(data);
  return found;
}

// This setting holds for the whole process, so TearDown turns it off again.
void set_prefer_dark(gboolean dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

// Lists just the fonts the program itself has added, leaving out those of the system. The set is
// null when there are none, and the file names belong to the patterns, so they are copied.
std::vector<std::string> application_fonts() {
  std::vector<std::string> files;
  FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
  for (int i = 0; set && i < set->nfont; i++) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
      files.emplace_back(reinterpret_cast<const char*>(file));
  }
  return files;
}

class Win32 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // g_mkdtemp writes the final name into its argument, so this must be a writable array and not
    // a string literal.
    char tmpl[] = "/tmp/tuvex-win32-XXXXXX";
    temp_dir = g_mkdtemp(tmpl);
    install_uri_handler();
    log_guard_install();
    // gtk_init_check reports a failure where gtk_init would end the program, so a machine without
    // a display skips the tests.
    have_display = getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
    // The tests read X window properties through GDK, so another backend such as Wayland counts as
    // no display.
    if (have_display && !GDK_IS_X11_DISPLAY(gdk_display_get_default())) have_display = false;
  }
  static void TearDownTestSuite() {
    std::string command = "rm -rf '" + temp_dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  void SetUp() override {
    if (!have_display) GTEST_SKIP() << "no X display";
    // Passes the addresses of the fields and not their values, so a test can set ui.b_ontop later
    // and the glue sees it.
    win32_set_main(&ui.window, &ui.b_ontop);  // as ui_init does
  }
  void TearDown() override {
    for (GtkWidget* w : windows) gtk_widget_destroy(w);
    windows.clear();
    set_prefer_dark(FALSE);
    // The toggle may have been inside a window destroyed above, so the pointer must not outlive
    // it.
    ui.b_ontop = nullptr;
  }
  // Makes a window that is neither shown nor realized, and records it so that TearDown destroys it
  // even if the test stops early.
  GtkWidget* window() {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(w), 100, 60);
    windows.push_back(w);
    return w;
  }
  static bool have_display;
  std::vector<GtkWidget*> windows;
};
bool Win32::have_display = false;

TEST_F(Win32, PrivateFontIsAddedWhenBundledAndRemovedAtExit) {
  const char* system_font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!g_file_test(system_font, G_FILE_TEST_EXISTS)) GTEST_SKIP() << "no DejaVu Sans Mono";
  std::string cwd = g_get_current_dir();
  std::string bundle = temp_dir + "/bundle";
  // The bundled font is looked up from the working directory. The test moves first to a directory
  // without it, then to one that has it, and goes back at the end.
  ASSERT_EQ(g_chdir(temp_dir.c_str()), 0);
  // No bundled file: nothing is added, nothing to remove later.
  win32_init();
  EXPECT_FALSE(win32_font);
  EXPECT_TRUE(application_fonts().empty());
  win32_cleanup();

  gchar* bytes = nullptr;
  gsize size = 0;
  // A font is binary data with zero bytes in it, so its size is kept and passed on when it is
  // written.
  ASSERT_TRUE(g_file_get_contents(system_font, &bytes, &size, nullptr));
  g_mkdir_with_parents((bundle + "/share/fonts/TTF").c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents((bundle + "/" + WIN32_FONT_FILE).c_str(), bytes, size, nullptr));
  g_free(bytes);
  ASSERT_EQ(g_chdir(bundle.c_str()), 0);

  win32_init();
  EXPECT_TRUE(win32_font);
  std::vector<std::string> fonts = application_fonts();
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_TRUE(g_str_has_suffix(fonts[0].c_str(), "DejaVuSansMono.ttf")) << fonts[0];
  // Text still finds the family through a fresh font map.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans Mono 10");
  // Pango falls back to another family when the one asked for is missing, so the loaded font has
  // to be described again to learn what was really found.
  PangoFont* font = pango_font_map_load_font(map, context, desc);
  ASSERT_NE(font, nullptr);
  PangoFontDescription* got = pango_font_describe(font);
  EXPECT_STREQ(pango_font_description_get_family(got), "DejaVu Sans Mono");
  pango_font_description_free(got);
  pango_font_description_free(desc);
  g_object_unref(font);
  g_object_unref(context);

  win32_cleanup();
  EXPECT_FALSE(win32_font);
  EXPECT_TRUE(application_fonts().empty());
  ASSERT_EQ(g_chdir(cwd.c_str()), 0);
}

TEST_F(Win32, DefaultStyleOverridesTheDesktopFont) {
  // Set before win32_init, so that the program's style has a different desktop font to override.
  g_object_set(gtk_settings_get_default(), "gtk-font-name", "Serif 14", nullptr);
  win32_init();
  GtkWidget* label = gtk_label_new("x");
  gtk_container_add(GTK_CONTAINER(window()), label);
  PangoFontDescription* desc = nullptr;
  gtk_style_context_get(gtk_widget_get_style_context(label), GTK_STATE_FLAG_NORMAL, "font", &desc,
                        nullptr);
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(pango_font_description_get_family(desc), "Sans");
  // Pango counts in 1/1024 point, so 10 points is 10240; the desktop's 14 would read 14336.
  EXPECT_EQ(pango_font_description_get_size(desc), 10 * PANGO_SCALE);
  pango_font_description_free(desc);
  win32_cleanup();
}

TEST_F(Win32, WriteToAClosedPeerFailsInsteadOfEndingTheProgram) {
  // Starts from the default action, which would end the program on the write below. This way the
  // survival is due to win32_init, and the handler to be restored is known.
  struct sigaction deflt = {};
  deflt.sa_handler = SIG_DFL;
  ASSERT_EQ(sigaction(SIGPIPE, &deflt, nullptr), 0);
  win32_init();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // With the other end closed, the write raises SIGPIPE; if that is ignored, the call returns -1
  // and sets EPIPE.
  close(pair[1]);
  errno = 0;
  EXPECT_EQ(write(pair[0], "x\n", 2), -1);
  EXPECT_EQ(errno, EPIPE);
  close(pair[0]);
  win32_cleanup();

  struct sigaction now = {};
  // A null new action asks for the current one without changing it.
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // as it was before
}

TEST_F(Win32, RealizeFollowsTheDarkPreference) {
  struct {
    gboolean prefer_dark;
    const char* variant;
  } cases[] = {{FALSE, ""}, {TRUE, "dark"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefer_dark);
    set_prefer_dark(c.prefer_dark);
    GtkWidget* w = window();
    // Connected before the window is realized, because the signal is emitted during that step and
    // a later connection would miss it.
    g_signal_connect(w, "realize", G_CALLBACK(win32_realize), nullptr);
    gtk_widget_realize(w);
    EXPECT_EQ(theme_variant(w), c.variant);
  }
}

// The preference stays off here, so the dark variant can come just from the direct call.
TEST_F(Win32, DarkTitlebarWithoutThePreference) {
  GtkWidget* w = window();
  GtkWidget* button = gtk_button_new();
  gtk_container_add(GTK_CONTAINER(w), button);
  win32_dark_titlebar(w);  // no window yet: nothing to do
  gtk_widget_realize(w);
  EXPECT_EQ(theme_variant(w), "");
  win32_dark_titlebar(button);  // a child reaches its window's title bar
  EXPECT_EQ(theme_variant(w), "dark");
}

// Shared by the test and the timer callback, which fills in the results while the test is blocked
// inside the dialog.
struct dialog_run {
  GtkWidget* dialog;
  bool above = false;
  bool seen = false;
};

// Plays the user. It is called again every 5 ms until the dialog is on screen, then notes its
// state and answers.
gboolean answer_when_mapped(gpointer data) {
  auto* run = static_cast<dialog_run*>(data);
  if (!gtk_widget_get_mapped(run->dialog)) return G_SOURCE_CONTINUE;
  run->seen = true;
  // Read before the response is sent, since the response ends the dialog and may hide it.
  run->above = keeps_above(run->dialog);
  gtk_dialog_response(GTK_DIALOG(run->dialog), 42);
  return G_SOURCE_REMOVE;
}

// The dialog must be above just when the toggle exists and is pressed; a missing toggle is a valid
// case and not an error.
TEST_F(Win32, DialogStaysAboveAnOnTopMainWindow) {
  struct {
    bool toggle;  // the main window has a stay-on-top toggle
    gboolean active;
    bool above;
  } cases[] = {{false, FALSE, false}, {true, FALSE, false}, {true, TRUE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.toggle << c.active);
    GtkWidget* main_window = window();
    GtkWidget* toggle = gtk_toggle_button_new();
    gtk_container_add(GTK_CONTAINER(main_window), toggle);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), c.active);
    ui.b_ontop = c.toggle ? toggle : nullptr;

    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(main_window));
    dialog_run run{dialog};
    // Started before the blocking call below, which returns just because this timer answers. The
    // timer removes itself when it does, so it does not outlive run.
    g_timeout_add(5, answer_when_mapped, &run);
    EXPECT_EQ(win32_dialog_workaround(GTK_DIALOG(dialog)), 42);
    // Tells a dialog that was shown but not above from one that was not shown, as above is false
    // for both.
    EXPECT_TRUE(run.seen);
    EXPECT_EQ(run.above, c.above);
    gtk_widget_destroy(dialog);
  }
}

TEST_F(Win32, GrabFocusBringsTheMainWindowForward) {
  GtkWidget* main_window = window();
  GtkWidget* other = window();
  gtk_widget_show_all(main_window);
  gtk_widget_show_all(other);
  gtk_window_present(GTK_WINDOW(other));
  // The window manager activates windows in its own time, so the test waits. The other window must
  // be in front first, or the later change would prove nothing.
  ASSERT_TRUE(wait_for([&] { return gtk_window_is_active(GTK_WINDOW(other)); }));

  win32_grab_focus(main_window);
  EXPECT_TRUE(wait_for([&] { return gtk_window_is_active(GTK_WINDOW(main_window)); }));
  EXPECT_FALSE(gtk_window_is_active(GTK_WINDOW(other)));
  // Already in front: stays so.
  win32_grab_focus(main_window);
  EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(main_window)));
}

TEST_F(Win32, LinkOpensInTheDesktopHandler) {
  std::string opened = temp_dir + "/opened";
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), "<a href=\"tuvex-test://example/page\">page</a>");
  GtkWidget* w = window();
  gtk_container_add(GTK_CONTAINER(w), label);
  gtk_widget_show_all(w);
  {
    [[maybe_unused]] gtk_leaks_allowed allowed;
    // The handler is called directly, without a click on the label. The leak exemption covers just
    // this launch.
    EXPECT_TRUE(win32_uri(label, "tuvex-test://example/page", nullptr));
  }
  // The link is opened by a separate process, so the file appears some time after the call
  // returns; ten seconds leave room for a slow start.
  ASSERT_TRUE(wait_for([&] { return g_file_test(opened.c_str(), G_FILE_TEST_EXISTS); }, 10000));
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(opened.c_str(), &text, nullptr, nullptr));
  EXPECT_STREQ(text, "tuvex-test://example/page");
  g_free(text);
}

// install_uri_handler registers tuvex-test alone, so this scheme has no handler from the suite,
// and the label is null as well; the call has to cope with both.
TEST_F(Win32, LinkWithoutAHandlerIsStillHandled) {
  // Reported on standard output; the label must not try to open it again.
  EXPECT_TRUE(win32_uri(nullptr, "tuvex-nohandler://x", nullptr));
}

}  // namespace
