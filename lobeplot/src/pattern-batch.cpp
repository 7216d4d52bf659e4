/*
 * Loads antenna pattern files into a temporary project and turns it into either an image or rows
 * of figures, without a window. Both modes go through load, which picks the project loader or the
 * importer by file name and puts each failure on one line of the error stream. Rendering gathers
 * all files in one project and draws only if every one loaded; the figures mode gives each file
 * its own project and carries on past failures.
 */
#include "pattern-batch.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "pattern-color.h"
#include "pattern-data.h"
#include "pattern-figures.h"
#include "pattern-import.h"
#include "pattern-json.h"
#include "pattern-plot.h"

bool pattern_batch_is_project(const char* filename) {
  size_t n = strlen(filename);
  for (const char* ext : {".lobp", ".lobp.gz"}) {
    size_t k = strlen(ext);
    // The length test comes first because n - k is unsigned: a name such as "a" would otherwise
    // wrap and point outside the string.
    if (n >= k && g_ascii_strcasecmp(filename + n - k, ext) == 0) return true;
  }
  return false;
}

bool pattern_batch_same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int pattern_batch_import(pattern_t* p, const char* filename) {
  g_assert(p != NULL);
  pattern_import_t* im = pattern_import_new();
  int result = pattern_import(im, filename);
  if (result == PATTERN_IMPORT_OK &&
      !pattern_can_add(p, pattern_signal_count(pattern_import_get_signal(im))))
    result = PATTERN_IMPORT_ERROR_FULL;
  if (result != PATTERN_IMPORT_OK) {
    // No pattern owns the signal yet, so it is freed along with the import. The project is
    // unchanged and no colour has been used up.
    pattern_import_free(im, true);
    return result;
  }
  pattern_data_t* data = pattern_data_new(pattern_import_get_signal(im));
  // Names are shown by GTK and cairo, which take UTF-8 only; files may be in other codes.
  const char* raw = pattern_import_get_name(im);
  char* name = raw ? g_utf8_make_valid(raw, -1) : nullptr;
  pattern_data_set_name(data, name);
  g_free(name);
  pattern_data_set_freq(data, pattern_import_get_freq(im));
  GdkRGBA color;
  pattern_data_set_color(data, pattern_color_next(&color));
  // The signal now belongs to data, so only the import record and its name go; raw is invalid from
  // here on.
  pattern_import_free(im, false);
  pattern_add(p, data);
  return PATTERN_IMPORT_OK;
}

namespace {

void report(FILE* err, const std::string& text) { fprintf(err, "lobeplot: %s\n", text.c_str()); }

// The window's import message, on one line.
std::string import_message(int result, const char* filename) {
  return std::string(pattern_import_message(result)) + ": " + filename;
}

// The project loader's message on one line, naming the file.
std::string load_message(const char* message, const char* filename) {
  std::string text = message ? message : "Unable to open the file";
  for (size_t at; (at = text.find('\n')) != std::string::npos;) {
    // A colon before the break is replaced with it, so "Failed:\nreason" becomes "Failed: reason"
    // and not "Failed:: reason". The replacement holds no newline, so the loop ends.
    bool colon = at > 0 && text[at - 1] == ':';
    text.replace(colon ? at - 1 : at, colon ? 2 : 1, ": ");
  }
  if (text.find(filename) == std::string::npos) text += std::string(": ") + filename;
  return text;
}

// Loads one file into the project: a project file's settings and patterns, or a pattern
// data file as one more pattern. Reports a failure.
bool load(pattern_t* p, const char* filename, FILE* err) {
  if (pattern_batch_is_project(filename)) {
    char* message = nullptr;
    bool ok = pattern_json_load(p, filename, &message);
    if (!ok) report(err, load_message(message, filename));
    g_free(message);
    return ok;
  }
  int result = pattern_batch_import(p, filename);
  if (result != PATTERN_IMPORT_OK) report(err, import_message(result, filename));
  return result == PATTERN_IMPORT_OK;
}

}  // namespace

int pattern_batch_render(const char* out, int size, bool dark, char* const* files, int n,
                         FILE* err) {
  bool project_file = n == 1 && pattern_batch_is_project(files[0]);
  pattern_t* p = pattern_new();
  if (!project_file) pattern_set_black(p, false);
  bool ok = true;
  // load stands before ok so that a failure does not short-circuit the remaining files; each gets
  // its own report.
  for (int i = 0; i < n; i++) ok = load(p, files[i], err) && ok;
  // Size and background follow loading, since a project file brings its own settings and would
  // override them.
  if (size) pattern_set_size(p, size);
  if (dark) pattern_set_black(p, true);
  if (ok && !pattern_plot_to_file(out, p)) {
    report(err, std::string("Unable to save the image: ") + out);
    ok = false;
  }
  pattern_free(p);
  return ok ? PATTERN_BATCH_OK : PATTERN_BATCH_FILE_ERROR;
}

int pattern_batch_figures(int format, char* const* files, int n, FILE* out, FILE* err) {
  bool ok = true, first = true;
  pattern_figures_write_begin(out, format);
  for (int i = 0; i < n; i++) {
    // Each file is a project of its own: a project file's interpolation applies to its
    // patterns only.
    pattern_t* p = pattern_new();
    if (load(p, files[i], err)) {
      int index = 0;
      for (pattern_data_t* data : pattern_get_all(p)) {
        // index restarts with each file, while first spans them all, because the rows share one
        // JSON array and its commas.
        pattern_figures_write_row(out, format, first, files[i], ++index, data);
        first = false;
      }
    } else {
      ok = false;
    }
    pattern_free(p);
  }
  pattern_figures_write_end(out, format);
  // Output is buffered, so a full disk may show only at the flush; ferror also catches writes that
  // failed earlier.
  if (fflush(out) != 0 || ferror(out)) {
    report(err, "Unable to write the figures");
    ok = false;
  }
  return ok ? PATTERN_BATCH_OK : PATTERN_BATCH_FILE_ERROR;
}
