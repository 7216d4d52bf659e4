#pragma once
// PNG files of cairo image surfaces, written through libpng. cairo's own
// writer compresses at zlib's default level with every row filter tried,
// four fifths of a render's time; this writes the same pixels (straight
// alpha, as cairo un-premultiplies them) at a level and filter chosen by
// measuring real renders and screenshots.

#include <cairo.h>

#include <cstddef>
#include <vector>

// Row filters, as libpng numbers them (PNG_FILTER_*); 0 leaves libpng's choice.
struct image_png_options_t {
  int level;     // zlib level, 0 to 9
  int filters;   // PNG_FILTER_NONE, PNG_ALL_FILTERS, ...
  int strategy;  // zlib strategy (Z_RLE, ...), -1 for libpng's choice
};

// The level and filters both programs write with.
image_png_options_t image_png_default_options();

// Writes an ARGB32 or RGB24 image surface as PNG to path; other formats go
// through cairo's own writer. False when the file cannot be written.
bool image_png_write(cairo_surface_t* surface, const char* path);
bool image_png_write(cairo_surface_t* surface, const char* path, image_png_options_t options);

// The same file into memory (appended to out), for benchmarks and tests.
bool image_png_encode(cairo_surface_t* surface, image_png_options_t options,
                      std::vector<unsigned char>& out);
