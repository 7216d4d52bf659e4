#include "pattern-import.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "pattern-data.h"

namespace {

constexpr int kLine = 256;  // 255 characters and the terminator
constexpr int kAntSamples = 360;
// Lines an MSI file may have: one for each sample a project holds, and its head.
constexpr long long kMsiLines = PATTERN_SIGNAL_MAX_SAMPLES + 10000LL;

// Like g_assert, with the condition written as the callers know it.
#define IMPORT_ASSERT(cond, text)                                                  \
  do {                                                                             \
    if (G_UNLIKELY(!(cond)))                                                       \
      g_assertion_message_expr(G_LOG_DOMAIN, __FILE__, __LINE__, G_STRFUNC, text); \
  } while (0)

bool read_line(FILE* fp, char* line) { return fgets(line, kLine, fp) != nullptr; }

// Copy of the text up to the first CR or LF.
char* line_text(const char* text) { return g_strndup(text, strcspn(text, "\r\n")); }

bool starts_with(const char* line, const char* word) {
  return strncmp(line, word, strlen(word)) == 0;
}

bool starts_with_nocase(const char* line, const char* word) {
  return g_ascii_strncasecmp(line, word, strlen(word)) == 0;
}

bool blank(const char* text) {
  for (; *text; text++)
    if (!g_ascii_isspace(*text)) return false;
  return true;
}

// "%d": optional white space, sign and digits; out-of-range values saturate.
bool scan_int(const char* text, long long* value, const char** end = nullptr) {
  char* stop = nullptr;
  long long v = strtoll(text, &stop, 10);
  if (stop == text) return false;
  *value = v;
  if (end) *end = stop;
  return true;
}

int clamp_int(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// "%lf" in the C locale.
bool scan_double(const char* text, double* value, const char** end = nullptr) {
  char* stop = nullptr;
  double v = g_ascii_strtod(text, &stop);
  if (stop == text) return false;
  *value = v;
  if (end) *end = stop;
  return true;
}

// An MSI data line: angle and attenuation. The angle is a whole number, also
// when a file writes it with a zero fraction ("17.0").
bool scan_msi_row(const char* text, long long* angle, double* value) {
  const char* p;
  if (!scan_int(text, angle, &p)) return false;
  if (*p == '.') {
    p++;
    while (*p == '0') p++;
    if (g_ascii_isdigit(*p)) return false;  // a real fraction: not an angle of this table
  }
  return scan_double(p, value);
}

// Appends a sample unless the signal is full; values that are no level become gaps.
bool push(pattern_import_t* im, double value) {
  if (pattern_signal_count(im->signal) >= PATTERN_SIGNAL_MAX_SAMPLES) return false;
  pattern_signal_push(im->signal, value);
  return true;
}

}  // namespace

pattern_import_t* pattern_import_new() {
  auto* im = g_new0(pattern_import_t, 1);
  im->signal = pattern_signal_new();
  return im;
}

int pattern_import_tuvexp(pattern_import_t* im, FILE* fp) {
  char line[kLine];
  if (!read_line(fp, line)) return PATTERN_IMPORT_ERROR_EMPTY;
  long long freq;
  if (scan_int(line, &freq))
    im->freq = clamp_int(freq);
  else if (!blank(line))
    return PATTERN_IMPORT_ERROR_FORMAT;

  if (read_line(fp, line)) {
    char* name = line_text(line);
    if (*name) {
      g_free(im->name);
      im->name = name;
    } else {
      g_free(name);
    }
  }

  // Numbers until one cannot be read. A number that ends the file is not
  // taken: it may have been cut short.
  double value;
  while (fscanf(fp, "%lf", &value) == 1) {
    int c = getc(fp);
    if (c == EOF) break;
    ungetc(c, fp);
    if (!push(im, value)) return PATTERN_IMPORT_ERROR_SIZE;
  }
  return pattern_signal_count(im->signal) ? PATTERN_IMPORT_OK : PATTERN_IMPORT_ERROR_EMPTY;
}

int pattern_import_ant(pattern_import_t* im, FILE* fp) {
  char line[kLine];
  // Only the horizontal pattern: a longer file holds the vertical one next.
  for (int i = 0; i < kAntSamples && read_line(fp, line); i++) {
    double value;
    if (scan_double(line, &value)) push(im, value);
  }
  return pattern_signal_count(im->signal) == kAntSamples ? PATTERN_IMPORT_OK
                                                         : PATTERN_IMPORT_ERROR_FORMAT;
}

int pattern_import_msi(pattern_import_t* im, FILE* fp) {
  char line[kLine];
  bool have_gain = false;
  double gain = 0.0;
  bool section = false;
  long long expected = 0;
  long long read = 0;
  long long lines = 0;

  while (read_line(fp, line)) {
    if (++lines > kMsiLines) return PATTERN_IMPORT_ERROR_SIZE;
    if (!im->name && starts_with_nocase(line, "NAME ")) {
      char* name = line_text(line + 5);
      if (*name)
        im->name = name;
      else
        g_free(name);
    } else if (im->freq == 0 && starts_with(line, "FREQUENCY ")) {
      long long mhz;
      if (scan_int(line + 10, &mhz)) {
        // MHz to kHz without overflow; the pattern clamps it later anyway.
        long long khz =
            mhz > LLONG_MAX / 1000 ? LLONG_MAX : (mhz < LLONG_MIN / 1000 ? LLONG_MIN : mhz * 1000);
        im->freq = clamp_int(khz);
      }
    } else if (!have_gain && starts_with(line, "GAIN ")) {
      // A gain that is no level would move every sample out of the plot.
      have_gain = scan_double(line + 5, &gain) && pattern_signal_level_ok(gain);
    } else if (!section) {
      if (starts_with(line, "HORIZONTAL ") && scan_int(line + 11, &expected)) {
        section = true;
        if (expected <= 0) break;
      }
    } else {
      for (char* c = line; *c; c++)
        if (*c == ',') *c = '.';
      long long angle;
      double value;
      if (!scan_msi_row(line, &angle, &value) || angle != read) break;
      if (!push(im, -value)) return PATTERN_IMPORT_ERROR_SIZE;
      if (++read == expected) break;
    }
  }

  if (!section || expected <= 0 || read < expected) return PATTERN_IMPORT_ERROR_FORMAT;
  if (have_gain) pattern_signal_set_peak(im->signal, gain);
  return PATTERN_IMPORT_OK;
}

int pattern_import_mmanagal(pattern_import_t* im, FILE* fp) {
  char line[kLine];
  if (!read_line(fp, line)) return PATTERN_IMPORT_ERROR_FORMAT;
  gchar** header = g_strsplit(line, ",", -1);
  int column = -1;
  for (int i = 0; header[i]; i++)
    if (g_ascii_strncasecmp(header[i], "total", 5) == 0) column = i;
  g_strfreev(header);
  if (column < 0) return PATTERN_IMPORT_ERROR_FORMAT;

  int result = PATTERN_IMPORT_OK;
  while (read_line(fp, line)) {
    gchar** fields = g_strsplit(line, ",", -1);
    if (static_cast<int>(g_strv_length(fields)) > column) {
      double value;
      if (scan_double(fields[column], &value)) {
        if (!push(im, value)) result = PATTERN_IMPORT_ERROR_SIZE;
      } else {
        result = PATTERN_IMPORT_ERROR_FORMAT;
      }
    }
    g_strfreev(fields);
    if (result != PATTERN_IMPORT_OK) return result;
  }
  return pattern_signal_count(im->signal) ? PATTERN_IMPORT_OK : PATTERN_IMPORT_ERROR_EMPTY;
}

namespace {

// A regular file only, opened without waiting for a writer: the MSI reader goes on as
// long as lines come, which a device or a pipe gives for ever.
FILE* open_regular(const char* filename) {
  int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* fp = fdopen(fd, "r");
  if (!fp) close(fd);
  return fp;
}

}  // namespace

int pattern_import(pattern_import_t* im, const char* filename) {
  IMPORT_ASSERT(im != NULL, "im != NULL");
  IMPORT_ASSERT(filename != NULL, "filename != NULL");
  const char* dot = strrchr(filename, '.');
  bool msi = dot && g_ascii_strcasecmp(dot, ".msi") == 0;
  FILE* fp = msi ? open_regular(filename) : fopen(filename, "r");
  if (!fp) return PATTERN_IMPORT_ERROR_OPEN;

  int result;
  if (dot && g_ascii_strcasecmp(dot, ".csv") == 0)
    result = pattern_import_mmanagal(im, fp);
  else if (dot && g_ascii_strcasecmp(dot, ".ant") == 0)
    result = pattern_import_ant(im, fp);
  else if (msi)
    result = pattern_import_msi(im, fp);
  else
    result = pattern_import_tuvexp(im, fp);
  fclose(fp);

  if (!im->name) im->name = g_path_get_basename(filename);
  // As much of the name as the window's name entry holds.
  char* name = pattern_data_bound_text(im->name, PATTERN_DATA_NAME_MAX);
  g_free(im->name);
  im->name = name;
  pattern_signal_set_finished(im->signal);
  return result;
}

pattern_signal_t* pattern_import_get_signal(const pattern_import_t* r) {
  IMPORT_ASSERT(r != NULL, "r != NULL");
  IMPORT_ASSERT(r->signal != NULL, "r->samples != NULL");
  return r->signal;
}

const char* pattern_import_get_name(const pattern_import_t* r) {
  IMPORT_ASSERT(r != NULL, "r != NULL");
  return r->name;
}

int pattern_import_get_freq(const pattern_import_t* r) {
  IMPORT_ASSERT(r != NULL, "r != NULL");
  return r->freq;
}

void pattern_import_free(pattern_import_t* r, bool free_signal) {
  if (!r) return;
  if (free_signal) pattern_signal_free(r->signal);
  g_free(r->name);
  g_free(r);
}

const char* pattern_import_message(int result) {
  switch (result) {
    case PATTERN_IMPORT_ERROR_OPEN:
      return "Unable to open the file";
    case PATTERN_IMPORT_ERROR_FORMAT:
      return "Invalid file format";
    case PATTERN_IMPORT_ERROR_EMPTY:
      return "This file does not contain any signal samples";
    case PATTERN_IMPORT_ERROR_SIZE:
      static_assert(PATTERN_SIGNAL_MAX_SAMPLES == 10000000, "the message names the bound");
      return "This file holds more than 10000000 signal samples";
    case PATTERN_IMPORT_ERROR_FULL:
      return "The project cannot hold more than 10000000 signal samples in 50000 patterns";
    default:
      return "Unknown error";
  }
}
