// PNG files through libpng: the pixels cairo's own writer would store, in a
// file no larger, for hand-made surfaces and for a real render.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "image-png.h"
#include "pattern-color.h"
#include "pattern-data.h"
#include "pattern-plot.h"
#include "pattern-signal.h"
#include "pattern.h"

namespace {

// A file decoded to straight 8-bit RGBA, with its colour type.
struct decoded {
  // Stays false until the pixels have been read in full, so a caller has to check it before it
  // trusts the other fields.
  bool ok = false;
  // Remains -1 when the file is too short to hold a header; no PNG colour type has that value.
  int color_type = -1;
  png_uint_32 width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

// Reads the file twice: first the raw header for the stored colour type, then the pixels through
// libpng. The second pass converts everything to RGBA, which would hide a difference in the stored
// type.
decoded decode(const std::string& path) {
  decoded d;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return d;
  // The colour type is at offset 25: 8 bytes of signature, 8 of chunk length and name, 4 each of
  // width and height, then 1 of bit depth.
  unsigned char head[26];
  if (fread(head, 1, sizeof head, f) == sizeof head) d.color_type = head[25];
  fclose(f);
  png_image image;
  // libpng's simplified interface expects a zeroed structure with the version set before the first
  // call.
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer from it: four bytes for each
  // pixel here.
  image.format = PNG_FORMAT_RGBA;
  d.width = image.width;
  d.height = image.height;
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, so two results of equal size can be compared
  // as whole vectors.
  d.ok = png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return d;
}

off_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class ImagePng : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/image-png-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // rmdir needs an empty folder, so any new file name used by a test has to be added to this
    // list. Names that were never written just fail to unlink, which does no harm.
    for (const char* name : {"cairo.png", "ours.png", "render.png"})
      unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }
  // Writes surface both ways and expects the same decoded pixels and colour
  // type; for a real picture (not noise) also our file no larger.
  void expect_as_cairo(cairo_surface_t* s, const char* what, bool no_larger = false) {
    // cairo.png stays in place until TearDown, and the render test reads it again after this call.
    std::string theirs = dir + "/cairo.png", ours = dir + "/ours.png";
    ASSERT_EQ(cairo_surface_write_to_png(s, theirs.c_str()), CAIRO_STATUS_SUCCESS) << what;
    ASSERT_TRUE(image_png_write(s, ours.c_str())) << what;
    decoded a = decode(theirs), b = decode(ours);
    ASSERT_TRUE(a.ok && b.ok) << what;
    EXPECT_EQ(a.color_type, b.color_type) << what;
    EXPECT_EQ(a.width, b.width) << what;
    EXPECT_EQ(a.height, b.height) << what;
    EXPECT_TRUE(a.rgba == b.rgba) << what << ": the pixels differ from cairo's file";
    if (no_larger) {
      EXPECT_LE(file_size(ours), file_size(theirs)) << what;
    }
  }
  std::string dir;
};

// Every alpha value with colour values up to it (valid premultiplied data),
// an odd width so rows are padded, or the same opaque.
cairo_surface_t* ramp(cairo_format_t format, bool opaque) {
  const int w = 37, h = 29;
  cairo_surface_t* s = cairo_image_surface_create(format, w, h);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  // The stride is in bytes, so the row address is worked out on the byte pointer before the cast
  // to 32-bit pixels.
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; y++) {
    auto* px = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; x++) {
      uint32_t a = opaque ? 255 : (x * 7 + y * 37) % 256;
      // The remainder by a + 1 keeps each colour within 0 to a, as premultiplied data requires,
      // and avoids dividing by zero when a is 0. At x = 10, y = 2: a = 144, r = 312 % 145 = 22, g
      // = 64, b = 20.
      uint32_t r = (x * 31 + y) % (a + 1), g = (y * 17 + 3 * x) % (a + 1), b = (x * y) % (a + 1);
      // For RGB24 cairo ignores the top byte, so the varying values put there must not reach the
      // file.
      px[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  // cairo has to be told about pixels changed behind its back, just as it is flushed before they
  // are touched.
  cairo_surface_mark_dirty(s);
  return s;
}

TEST_F(ImagePng, PixelsAsCairoWritesThem) {
  struct {
    const char* what;
    cairo_format_t format;
    bool opaque;
  } cases[] = {
      {"ARGB32 with every alpha", CAIRO_FORMAT_ARGB32, false},
      {"ARGB32 opaque", CAIRO_FORMAT_ARGB32, true},
      {"RGB24", CAIRO_FORMAT_RGB24, false},
      {"A8, through cairo", CAIRO_FORMAT_A8, false},
  };
  for (const auto& c : cases) {
    // ramp stores four bytes for each pixel and would run past the end of an A8 surface, which has
    // one; the blank surface is enough here.
    cairo_surface_t* s = c.format == CAIRO_FORMAT_A8 ? cairo_image_surface_create(c.format, 9, 5)
                                                     : ramp(c.format, c.opaque);
    expect_as_cairo(s, c.what);
    cairo_surface_destroy(s);
  }
}

// Ten turning patterns, as a render draws them.
TEST_F(ImagePng, RenderAsCairoWritesIt) {
  pattern_t* p = pattern_new();
  pattern_set_size(p, 400);
  // Each pattern is turned 36 degrees further than the last, so the ten are spread evenly over the
  // circle.
  for (int n = 0; n < 10; n++) {
    pattern_signal_t* sig = pattern_signal_new();
    for (int i = 0; i < 360; i++) {
      double a = (i - 36 * n) * M_PI / 180;
      // The main lobe peaks near -40 where i equals 36 * n, and the level falls to about -60 on
      // the opposite side. The ripple adds at most 2 either way and makes seven whole waves a
      // turn, so the curve closes without a step.
      pattern_signal_push(sig, -60 + 20 * std::pow(std::cos(a / 2), 2) + 2 * std::sin(7 * a));
    }
    pattern_signal_set_finished(sig);
    pattern_data_t* d = pattern_data_new(sig);
    GdkRGBA color;
    pattern_data_set_color(d, pattern_color_next(&color));
    pattern_add(p, d);
  }
  const int size = pattern_get_size(p);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  pattern_plot(cr, p);
  cairo_destroy(cr);
  // This also leaves cairo.png behind as the reference for the second half of the test.
  expect_as_cairo(s, "render", true);

  // The render itself goes through the same writer.
  std::string render = dir + "/render.png";
  ASSERT_TRUE(pattern_plot_to_file(render.c_str(), p));
  decoded a = decode(dir + "/cairo.png"), b = decode(render);
  // Both decodes must have succeeded, since two failed ones could hold equal, empty pixels.
  EXPECT_TRUE(a.ok && b.ok && a.rgba == b.rgba) << "the render's pixels differ";
  EXPECT_LE(file_size(render), file_size(dir + "/cairo.png"));
  cairo_surface_destroy(s);
  pattern_free(p);
}

TEST_F(ImagePng, UnwritableFileFails) {
  cairo_surface_t* s = ramp(CAIRO_FORMAT_ARGB32, false);
  // A negative width makes cairo return a surface in an error state rather than null, so it can be
  // passed on and destroyed like the others.
  cairo_surface_t* broken = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, 1);
  cairo_surface_t* empty = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
  // The first three rows pair a good surface with a bad path, and the last two a bad surface with
  // a good path, so each failure has one cause. /dev/full opens normally and refuses the data, so
  // there the error shows up only when writing.
  struct {
    const char* what;
    cairo_surface_t* surface;
    std::string path;
  } cases[] = {
      {"missing folder", s, "/nonexistent-dir/x.png"},
      {"a folder", s, dir},
      {"full device", s, "/dev/full"},
      {"surface in error", broken, dir + "/ours.png"},
      {"no pixels", empty, dir + "/ours.png"},
  };
  for (const auto& c : cases) EXPECT_FALSE(image_png_write(c.surface, c.path.c_str())) << c.what;
  cairo_surface_destroy(empty);
  cairo_surface_destroy(broken);
  cairo_surface_destroy(s);
}

// Memory output gives the file's bytes.
TEST_F(ImagePng, EncodeGivesTheFileBytes) {
  cairo_surface_t* s = ramp(CAIRO_FORMAT_ARGB32, false);
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(image_png_encode(s, image_png_default_options(), bytes));
  std::string path = dir + "/ours.png";
  ASSERT_TRUE(image_png_write(s, path.c_str()));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // One byte more than expected, so a file that is longer than the memory output gives a longer
  // vector and fails the comparison instead of being cut to a match.
  std::vector<unsigned char> file(bytes.size() + 1);
  file.resize(fread(file.data(), 1, file.size(), f));
  fclose(f);
  EXPECT_TRUE(file == bytes);
  cairo_surface_destroy(s);
}

}  // namespace
