/*
 * Writes one pattern as text in one of two forms, chosen by the file's extension. pattern_export
 * opens and closes the stream; the two writers only fill it through put, and a failed write ends
 * their loops and comes back as false.
 */
#include "pattern-export.h"

#include <glib.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int kAntSamples = 360;

bool put(FILE* fp, const char* text) {
  size_t length = strlen(text);
  return fwrite(text, 1, length, fp) == length;
}

bool put_number(FILE* fp, double value, const char* end) {
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  // The decimal separator is a point in any locale; -3.14159 is written as -3.14.
  g_ascii_formatd(text, sizeof text, "%.2f", value);
  return put(fp, text) && put(fp, end);
}

}  // namespace

bool pattern_export_tuvexp(pattern_data_t* data, FILE* fp) {
  g_assert(data != NULL);
  const pattern_signal_t* s = pattern_data_get_signal(data);
  char* head =
      g_strdup_printf("%d\n%s\n", pattern_data_get_freq(data), pattern_data_get_name(data));
  bool ok = put(fp, head);
  g_free(head);
  // The values as shown: averaging, rotation and mirroring applied.
  for (int i = 0; ok && i < pattern_signal_count(s); i++)
    ok = put_number(fp, pattern_signal_get_sample(s, i), "\n");
  return ok;
}

bool pattern_export_ant(pattern_data_t* data, FILE* fp) {
  g_assert(data != NULL);
  pattern_signal_t* s = pattern_data_get_signal(data);
  int count = pattern_signal_count(s);
  if (count == 0) return false;
  bool ok = true;
  for (int d = 0; ok && d < kAntSamples; d++) {
    // Spreads the 360 degrees over the samples: with 72 of them, d = 7 lies at 1.4, so sample 1 is
    // read with a fraction of 0.4.
    double pos = static_cast<double>(d) / kAntSamples * count;
    double whole = std::floor(pos);
    ok = put_number(fp, pattern_signal_get_sample_interp(s, static_cast<int>(whole), pos - whole),
                    "\r\n");
  }
  return ok;
}

bool pattern_export(pattern_data_t* data, const char* filename) {
  g_assert(data != NULL);
  g_assert(filename != NULL);
  const char* dot = strrchr(filename, '.');
  bool ant = dot && g_ascii_strcasecmp(dot, ".ant") == 0;
  // Binary mode keeps the "\r\n" of the .ant lines as written on platforms that translate line
  // ends.
  FILE* fp = fopen(filename, ant ? "wb" : "w");
  if (!fp) return false;
  bool ok = ant ? pattern_export_ant(data, fp) : pattern_export_tuvexp(data, fp);
  // fclose stands before ok so that the file is closed after a failed write too; it also reports
  // an error in the last buffered data.
  ok = fclose(fp) == 0 && ok;
  return ok;
}
