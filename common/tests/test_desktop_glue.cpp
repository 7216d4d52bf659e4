// The private font as text sees it: a font added after Pango has already
// looked fonts up is used from then on, and forgotten once removed. Pango
// here sees one system font only, so the family found tells which file won.

#include "desktop-glue.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>

namespace {

const char* const font_dir = "/usr/share/fonts/truetype/dejavu";

std::string temp_dir;
bool have_fonts = false;

bool copy_file(const std::string& from, const std::string& to) {
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(from.c_str(), &bytes, &size, nullptr)) return false;
  bool ok = g_file_set_contents(to.c_str(), bytes, size, nullptr);
  g_free(bytes);
  return ok;
}

// The family Pango picks for "DejaVu Sans Mono" through the default font map now.
std::string mono_family() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans Mono 10");
  PangoFont* font = pango_font_map_load_font(map, context, desc);
  std::string family;
  if (font) {
    PangoFontDescription* got = pango_font_describe(font);
    family = pango_font_description_get_family(got);
    pango_font_description_free(got);
    g_object_unref(font);
  }
  pango_font_description_free(desc);
  g_object_unref(context);
  return family;
}

class DesktopFont : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/desktop-glue-XXXXXX";
    temp_dir = g_mkdtemp(tmpl);
    std::string fonts = temp_dir + "/fonts", bundle = temp_dir + "/bundle";
    g_mkdir_with_parents(fonts.c_str(), 0700);
    g_mkdir_with_parents(bundle.c_str(), 0700);
    have_fonts =
        copy_file(std::string(font_dir) + "/DejaVuSans.ttf", fonts + "/DejaVuSans.ttf") &&
        copy_file(std::string(font_dir) + "/DejaVuSansMono.ttf", bundle + "/DejaVuSansMono.ttf");
    // Only the sans face is a system font; read by fontconfig on first use.
    std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts + "</dir><cachedir>" +
                       temp_dir + "/cache</cachedir></fontconfig>\n";
    g_file_set_contents((temp_dir + "/fonts.conf").c_str(), conf.c_str(), -1, nullptr);
    g_setenv("FONTCONFIG_FILE", (temp_dir + "/fonts.conf").c_str(), TRUE);
  }
  static void TearDownTestSuite() {
    std::string command = "rm -rf '" + temp_dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  void SetUp() override {
    if (!have_fonts) GTEST_SKIP() << "no DejaVu fonts in " << font_dir << " to copy";
  }
};

TEST_F(DesktopFont, AddedFontIsUsedByTextFromThenOnAndForgottenWhenRemoved) {
  // Text looked up before the font comes: the nearest system font.
  ASSERT_EQ(mono_family(), "DejaVu Sans");

  EXPECT_FALSE(desktop_font_add((temp_dir + "/bundle/missing.ttf").c_str()));
  EXPECT_FALSE(desktop_font_add((temp_dir + "/bundle").c_str()));  // a folder is no font
  EXPECT_EQ(mono_family(), "DejaVu Sans");

  ASSERT_TRUE(desktop_font_add((temp_dir + "/bundle/DejaVuSansMono.ttf").c_str()));
  EXPECT_EQ(mono_family(), "DejaVu Sans Mono");

  desktop_font_remove();
  EXPECT_EQ(mono_family(), "DejaVu Sans");
}

}  // namespace
