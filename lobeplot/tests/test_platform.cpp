// The desktop glue as lobeplot needs it: standard output is the control
// stream's, so diagnostics stay off it; SIGPIPE stays ignored through the
// last reply, written after clean-up; dark title bars follow the preference.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <string>

#include "platform.h"

namespace {

bool write_fails_with_epipe() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
  close(pair[1]);
  errno = 0;
  bool epipe = write(pair[0], "bye\n", 4) == -1 && errno == EPIPE;
  close(pair[0]);
  return epipe;
}

std::string theme_variant(GtkWidget* window) {
  GdkAtom type;
  gint format, length;
  guchar* data = nullptr;
  if (!gdk_property_get(gtk_widget_get_window(window), gdk_atom_intern("_GTK_THEME_VARIANT", FALSE),
                        gdk_atom_intern("UTF8_STRING", FALSE), 0, 64, FALSE, &type, &format,
                        &length, &data))
    return "";
  std::string variant(reinterpret_cast<char*>(data), length);
  g_free(data);
  return variant;
}

bool x11_display() {
  static bool have = getenv("DISPLAY") && gtk_init_check(nullptr, nullptr) &&
                     GDK_IS_X11_DISPLAY(gdk_display_get_default());
  return have;
}

TEST(Platform, ReplyToAGoneControllerFailsBeforeAndAfterCleanUp) {
  // No display needed: renders from the command line take the same glue.
  struct sigaction deflt = {};
  deflt.sa_handler = SIG_DFL;
  ASSERT_EQ(sigaction(SIGPIPE, &deflt, nullptr), 0);
  platform_init();
  EXPECT_TRUE(write_fails_with_epipe());
  platform_cleanup();
  EXPECT_TRUE(write_fails_with_epipe());  // the "bye" of the control stream comes now
  ASSERT_EQ(sigaction(SIGPIPE, &deflt, nullptr), 0);
}

TEST(Platform, LinkFailureIsReportedOnStandardErrorOnly) {
  if (!x11_display()) GTEST_SKIP() << "no X display";
  GtkWidget* about = gtk_about_dialog_new();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(platform_uri_signal(GTK_ABOUT_DIALOG(about),
                                  const_cast<gchar*>("lobeplot-nohandler://x"), nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err.rfind("open link: ", 0), 0u) << err;
  gtk_widget_destroy(about);
}

TEST(Platform, RealizeFollowsTheDarkPreference) {
  if (!x11_display()) GTEST_SKIP() << "no X display";
  struct {
    gboolean prefer_dark;
    const char* variant;
  } cases[] = {{FALSE, ""}, {TRUE, "dark"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefer_dark);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", c.prefer_dark,
                 nullptr);
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect(w, "realize", G_CALLBACK(platform_realize), nullptr);
    gtk_widget_realize(w);
    EXPECT_EQ(theme_variant(w), c.variant);
    gtk_widget_destroy(w);
  }
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

}  // namespace
