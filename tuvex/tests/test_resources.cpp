// The icon resource: every icon the windows ask for by name is there, at every
// size it is drawn for, as an image of that size.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>
#include <string>

#include "resources.h"
#include "support/log_guard.h"

namespace {

struct icon_case {
  const char* name;
  int size;
};

// The one list behind all the checks: the resource must hold these files and no other PNG, and the
// theme must find each by name. An icon added to the resource needs an entry here as well.
const icon_case icons[] = {
    {"tuvex", 16},
    {"tuvex", 22},
    {"tuvex", 24},
    {"tuvex", 32},
    {"tuvex", 48},
    {"tuvex-connect", 24},
    {"tuvex-scan", 24},
    {"tuvex-rdsspy", 24},
    {"tuvex-pattern", 24},
    {"tuvex-scheduler", 24},
    {"tuvex-settings", 24},
    {"tuvex-top", 24},
    {"tuvex-dxlog", 24},
    {"tuvex-squelch-off", 24},
    {"tuvex-squelch-on", 24},
    {"tuvex-squelch-st", 24},
};

// For example, {"tuvex-scan", 24} becomes "/24x24/apps/tuvex-scan.png" below the resource path,
// the directory layout that icon themes use.
std::string icon_path(const icon_case& icon) {
  return std::string(ICONS_RESOURCE_PATH) + "/" + std::to_string(icon.size) + "x" +
         std::to_string(icon.size) + "/apps/" + icon.name + ".png";
}

// Every file below the icon directory, as full resource paths.
void list_files(const std::string& dir, std::set<std::string>* files) {
  char** children = g_resource_enumerate_children(icons_get_resource(), dir.c_str(),
                                                  G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  // ASSERT returns from the current function only and needs it to be void, which is why the result
  // goes through a pointer.
  ASSERT_NE(children, nullptr) << dir;
  for (char** child = children; *child; child++) {
    std::string path = dir + "/" + *child;
    // GResource marks a directory by a trailing slash. It is removed before descending because the
    // next level adds its own.
    if (path.back() == '/') {
      path.pop_back();
      list_files(path, files);
    } else {
      files->insert(path);
    }
  }
  g_strfreev(children);
}

TEST(IconResource, HoldsExactlyTheListedIcons) {
  std::set<std::string> expected;
  for (const icon_case& icon : icons) expected.insert(icon_path(icon));
  // Added by hand, as the scalable icon has no fixed size and so no entry in the list.
  expected.insert(std::string(ICONS_RESOURCE_PATH) + "/scalable/apps/tuvex.svg");

  std::set<std::string> files;
  list_files(ICONS_RESOURCE_PATH, &files);
  // Comparing whole sets catches a missing file as well as a surplus one.
  EXPECT_EQ(files, expected);
}

TEST(IconResource, EachImageHasTheSizeOfItsDirectory) {
  for (const icon_case& icon : icons) {
    SCOPED_TRACE(icon_path(icon));
    GError* error = nullptr;
    // Loads the image unscaled, so the width and height below are those of the stored file.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(icon_path(icon).c_str(), &error);
    // The message is evaluated only when the assertion fails, so a null error is not dereferenced
    // on success.
    ASSERT_NE(pixbuf, nullptr) << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), icon.size);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), icon.size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    g_object_unref(pixbuf);
  }
}

TEST(IconResource, ScalableIconRendersLarge) {
  // The About page shows the application icon at 128 pixels.
  std::string path = std::string(ICONS_RESOURCE_PATH) + "/scalable/apps/tuvex.svg";
  GError* error = nullptr;
  // TRUE keeps the proportions, so both sides reach 128 only if the drawing is square.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource_at_scale(path.c_str(), 128, 128, TRUE, &error);
  ASSERT_NE(pixbuf, nullptr) << error->message;
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 128);
  g_object_unref(pixbuf);
}

class IconTheme : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_guard_install();
    // GTK is initialised once for the suite, and only if DISPLAY is set. Without a display nothing
    // is registered and SetUp skips each test.
    have_display = getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
    if (have_display) icons_register();
  }
  void SetUp() override {
    if (!have_display) GTEST_SKIP() << "no display";
  }
  static bool have_display;
};
bool IconTheme::have_display = false;

TEST_F(IconTheme, FindsEveryIconByNameAtItsSize) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  for (const icon_case& icon : icons) {
    SCOPED_TRACE(icon_path(icon));
    GtkIconInfo* info =
        gtk_icon_theme_lookup_icon(theme, icon.name, icon.size, GTK_ICON_LOOKUP_USE_BUILTIN);
    ASSERT_NE(info, nullptr);
    // The base size is that of the theme directory the icon came from. At 22 it must be 22, not a
    // neighbouring 24 scaled down.
    EXPECT_EQ(gtk_icon_info_get_base_size(info), icon.size);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gtk_icon_info_load_icon(info, &error);
    ASSERT_NE(pixbuf, nullptr) << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), icon.size);
    g_object_unref(pixbuf);
    g_object_unref(info);
  }
}

TEST_F(IconTheme, ToolButtonSizeUsesTheDrawnIcons) {
  // The tool buttons ask for the large toolbar size.
  int width = 0, height = 0;
  // The pixel size comes from GTK instead of being assumed: if it were not 24, the base size check
  // below would fail.
  ASSERT_TRUE(gtk_icon_size_lookup(GTK_ICON_SIZE_LARGE_TOOLBAR, &width, &height));
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  for (const icon_case& icon : icons) {
    if (icon.size != 24) continue;
    SCOPED_TRACE(icon.name);
    GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, icon.name, width, (GtkIconLookupFlags)0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(gtk_icon_info_get_base_size(info), width);
    g_object_unref(info);
  }
}

TEST_F(IconTheme, ApplicationIconScalesForTheAboutPage) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  GError* error = nullptr;
  // FORCE_SIZE makes GTK scale the result to exactly 128; without it the image may come back in
  // another size.
  GdkPixbuf* pixbuf =
      gtk_icon_theme_load_icon(theme, "tuvex", 128, GTK_ICON_LOOKUP_FORCE_SIZE, &error);
  ASSERT_NE(pixbuf, nullptr) << error->message;
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 128);
  g_object_unref(pixbuf);
}

}  // namespace
