#include "image-png.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Where the encoded bytes go: a file or a vector.
struct sink_t {
  FILE* file;
  std::vector<unsigned char>* out;
};

void sink_write(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<sink_t*>(png_get_io_ptr(png));
  if (sink->file) {
    if (fwrite(data, 1, length, sink->file) != length) png_error(png, "short write");
  } else {
    sink->out->insert(sink->out->end(), data, data + length);
  }
}

void sink_flush(png_structp png) {
  auto* sink = static_cast<sink_t*>(png_get_io_ptr(png));
  if (sink->file) fflush(sink->file);
}

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

bool is_opaque(const unsigned char* data, int width, int height, int stride) {
  for (int y = 0; y < height; y++) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; x++)
      if ((px[x] >> 24) != 0xff) return false;
  }
  return true;
}

// Premultiplied ARGB to straight RGBA, rounded as cairo's writer rounds.
void row_rgba(const uint32_t* px, unsigned char* out, int width) {
  for (int x = 0; x < width; x++, out += 4) {
    uint32_t p = px[x];
    uint32_t a = p >> 24;
    if (a == 0xff) {
      out[0] = static_cast<unsigned char>(p >> 16);
      out[1] = static_cast<unsigned char>(p >> 8);
      out[2] = static_cast<unsigned char>(p);
    } else if (a == 0) {
      out[0] = out[1] = out[2] = 0;
    } else {
      out[0] = static_cast<unsigned char>((((p >> 16) & 0xff) * 255 + a / 2) / a);
      out[1] = static_cast<unsigned char>((((p >> 8) & 0xff) * 255 + a / 2) / a);
      out[2] = static_cast<unsigned char>(((p & 0xff) * 255 + a / 2) / a);
    }
    out[3] = static_cast<unsigned char>(a);
  }
}

void row_rgb(const uint32_t* px, unsigned char* out, int width) {
  for (int x = 0; x < width; x++, out += 3) {
    uint32_t p = px[x];
    out[0] = static_cast<unsigned char>(p >> 16);
    out[1] = static_cast<unsigned char>(p >> 8);
    out[2] = static_cast<unsigned char>(p);
  }
}

bool can_encode(cairo_surface_t* surface) {
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  cairo_format_t format = cairo_image_surface_get_format(surface);
  return format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24;
}

// The caller has checked can_encode.
bool encode(cairo_surface_t* surface, image_png_options_t options, sink_t* sink) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (width <= 0 || height <= 0 || !data) return false;
  // An opaque ARGB32 picture is written without alpha, as cairo writes it.
  const bool alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 &&
                     !is_opaque(data, width, height, stride);
  const size_t channels = alpha ? 4 : 3;

  // Everything that needs releasing exists before the jump point and is not
  // changed after it.
  auto* row = static_cast<unsigned char*>(malloc(channels * static_cast<size_t>(width)));
  if (!row) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    free(row);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    free(row);
    return false;
  }
  png_set_write_fn(png, sink, sink_write, sink_flush);
  png_set_compression_level(png, options.level);
  if (options.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  if (options.strategy >= 0) png_set_compression_strategy(png, options.strategy);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A white background for viewers, as in cairo's files.
  png_color_16 white;
  memset(&white, 0, sizeof white);
  white.red = white.green = white.blue = white.gray = 0xff;
  png_set_bKGD(png, info, &white);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    if (alpha)
      row_rgba(px, row, width);
    else
      row_rgb(px, row, width);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  free(row);
  return true;
}

}  // namespace

// Measured on renders (600 to 3000 px, light and dark) and on screenshots of
// the main window: level 2 without row filters writes them in a quarter of
// cairo's time and 3 to 20 % smaller. Level 1 is no faster and writes dark
// screenshots larger than cairo; every filter makes these pictures larger
// and slower; Z_RLE is faster at 600 px but a third larger at 3000 px.
image_png_options_t image_png_default_options() { return {2, PNG_FILTER_NONE, -1}; }

bool image_png_encode(cairo_surface_t* surface, image_png_options_t options,
                      std::vector<unsigned char>& out) {
  if (!surface || !can_encode(surface)) return false;
  sink_t sink = {nullptr, &out};
  return encode(surface, options, &sink);
}

bool image_png_write(cairo_surface_t* surface, const char* path, image_png_options_t options) {
  if (!surface || !path) return false;
  if (!can_encode(surface))
    return cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  sink_t sink = {file, nullptr};
  bool ok = encode(surface, options, &sink);
  ok = fclose(file) == 0 && ok;
  return ok;
}

bool image_png_write(cairo_surface_t* surface, const char* path) {
  return image_png_write(surface, path, image_png_default_options());
}
