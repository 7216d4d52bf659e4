// Starting in the dark theme: the toolkit's settings come up with the dark
// preference already set, so the theme they load first is the dark one, and
// the environment programs started later inherit is as it was. Each case
// runs in a process of its own: the settings are made once per process.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "theme-dark.h"

namespace {

struct dark_case {
  const char* name;
  bool dark;
  const char* dirs;  // XDG_CONFIG_DIRS before, or null for unset
};

void PrintTo(const dark_case& c, std::ostream* os) { *os << c.name; }

const dark_case cases[] = {
    {"DarkWithoutDirs", true, nullptr},
    {"DarkWithDirs", true, "/nowhere/a:/nowhere/b"},
    {"Light", false, nullptr},
};

bool prefer_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

// The lightness of a window's background in the theme now loaded.
double background_lightness() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  GdkRGBA colour = {};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_background_color(style, GTK_STATE_FLAG_NORMAL, &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_destroy(window);
  return (colour.red + colour.green + colour.blue) / 3;
}

// Exits 0 when everything holds, else 1 with the reason on stderr.
[[noreturn]] void start(const dark_case& c) {
  // The theme in question is the toolkit's own, whatever the machine has.
  unsetenv("GTK_THEME");
  if (c.dirs)
    setenv("XDG_CONFIG_DIRS", c.dirs, 1);
  else
    unsetenv("XDG_CONFIG_DIRS");
  theme_dark_prepare("tuvex-test", c.dark);
  if (!gtk_init_check(nullptr, nullptr)) {
    fprintf(stderr, "no display\n");
    _exit(1);
  }
  theme_dark_done();
  const char* dirs = getenv("XDG_CONFIG_DIRS");
  if (c.dirs ? !dirs || std::string(dirs) != c.dirs : dirs != nullptr) {
    fprintf(stderr, "XDG_CONFIG_DIRS left as %s\n", dirs ? dirs : "(unset)");
    _exit(1);
  }
  if (prefer_dark() != c.dark) {
    fprintf(stderr, "the settings came up with prefer-dark %d\n", prefer_dark());
    _exit(1);
  }
  double lightness = background_lightness();
  if (c.dark ? lightness > 0.4 : lightness < 0.6) {
    fprintf(stderr, "the first theme loaded has a background of lightness %.2f\n", lightness);
    _exit(1);
  }
  // The program's own choice still decides, the other way too.
  theme_prefer_dark(!c.dark);
  if (prefer_dark() == c.dark ||
      (c.dark ? background_lightness() < 0.6 : background_lightness() > 0.4)) {
    fprintf(stderr, "the preference did not follow the program's choice\n");
    _exit(1);
  }
  _exit(0);
}

class ThemeDark : public ::testing::TestWithParam<dark_case> {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  }
};

TEST_P(ThemeDark, FirstThemeIsTheOneAskedFor) {
  EXPECT_EXIT(start(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Start, ThemeDark, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The file the toolkit reads lies in a directory only the user may enter.
TEST(ThemeDarkFile, SettingsFileIsPrivate) {
  EXPECT_EXIT(
      {
        theme_dark_prepare("tuvex-test", true);
        char* dir = g_build_filename(g_get_user_runtime_dir(), "tuvex-test", "gtk-dark", "gtk-3.0",
                                     nullptr);
        char* file = g_build_filename(dir, "settings.ini", nullptr);
        struct stat st = {};
        bool ok = stat(dir, &st) == 0 && (st.st_mode & 077) == 0 &&
                  g_file_test(file, G_FILE_TEST_IS_REGULAR);
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
