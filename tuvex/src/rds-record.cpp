#include "rds-record.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "conf.h"
#include "log.h"
#include "report.h"
#include "tuner.h"

void (*rds_record_changed_hook)() = nullptr;
gint64 (*rds_record_clock)() = g_get_real_time;

namespace {

constexpr guint FLUSH_MS = 1000;

struct recorder_t {
  bool active = false;
  bool visit = false;          // a file belongs to the current station visit
  int freq = 0;                // of the visit
  FILE* file = nullptr;        // opened at the first flush of a visit
  char* path = nullptr;        // of the visit's file, made or not
  char* made = nullptr;        // the last file that was made
  // Created by the first start and reused by later recordings.
  GString* pending = nullptr;  // lines not yet written
  guint timer = 0;
  // Set at shutdown and not cleared again; from then on a failure no longer goes through
  // ui_status.
  bool window_gone = false;
};

recorder_t rec;

void changed() {
  if (rds_record_changed_hook) rds_record_changed_hook();
}

GDateTime* date_time(gint64 time_us, bool utc) {
  gint64 seconds = time_us / G_USEC_PER_SEC;
  return utc ? g_date_time_new_from_unix_utc(seconds) : g_date_time_new_from_unix_local(seconds);
}

void append_time(GString* out, gint64 time_us, bool utc, const char* format) {
  GDateTime* t = date_time(time_us, utc);
  char* text = g_date_time_format(t, format);
  g_string_append(out, text);
  g_free(text);
  g_date_time_unref(t);
}

// The visit's file name, as the RDS log names its files.
char* visit_path(int freq, gint64 time_us, bool utc) {
  char* dir = log_directory();
  GDateTime* t = date_time(time_us, utc);
  char* date = g_date_time_format(t, "%Y-%m-%d");
  char* time = g_date_time_format(t, "%H%M%S");
  // Frequency 98500 at 14:25:30 gives 98500-142530.spy, in a folder named after the day.
  char* name = g_strdup_printf("%d-%s.spy", freq, time);
  char* path = g_build_filename(dir, "groups", date, name, nullptr);
  g_free(name);
  g_free(time);
  g_free(date);
  g_date_time_unref(t);
  g_free(dir);
  return path;
}

void close_file() {
  if (rec.file) fclose(rec.file);
  rec.file = nullptr;
  rec.visit = false;
}

// Ends the recording after a failed write; what reached the file stays.
void fail(int error) {
  const char* path = rec.path ? rec.path : "";
  if (rec.window_gone)
    fprintf(stderr, "RDS group recording: %s: %s\n", path, g_strerror(error));
  else {
    report_status(4000, "<b>Recording of RDS groups stopped: %s: %s</b>", path, g_strerror(error));
    log_keep_status();
  }
  g_string_truncate(rec.pending, 0);
  close_file();
  rec.active = false;
  if (rec.timer) g_source_remove(rec.timer);
  rec.timer = 0;
  changed();
}

gboolean flush_timer(gpointer) {
  rds_record_flush();
  return G_SOURCE_CONTINUE;
}

// A visit too short for the timer still gets its file, because the flush creates it. After a
// failed flush, fail() has closed everything already.
void end_visit() {
  if (!rec.visit) return;
  if (rds_record_flush()) close_file();
}

// Whether the open file is still the one its path names: the folder may have
// been removed or replaced under it.
bool still_at_path() {
  struct stat open_file, at_path;
  if (fstat(fileno(rec.file), &open_file) != 0) return true;  // cannot tell
  return g_stat(rec.path, &at_path) == 0 && open_file.st_dev == at_path.st_dev &&
         open_file.st_ino == at_path.st_ino;
}

// Opens the visit's file by its path, the folders made as needed. A file
// found empty gets the header first.
bool open_file(gint64 header_time) {
  char* dir = g_path_get_dirname(rec.path);
  g_mkdir_with_parents(dir, 0755);
  g_free(dir);
  rec.file = g_fopen(rec.path, header_time ? "ab" : "wb");
  if (!rec.file) return false;
  struct stat st;
  if (header_time && fstat(fileno(rec.file), &st) == 0 && st.st_size == 0) {
    GString* header = g_string_new(nullptr);
    rds_record_format_header(header, header_time, conf.interface.utc);
    g_string_prepend(rec.pending, header->str);
    g_string_free(header, TRUE);
  }
  if (g_strcmp0(rec.made, rec.path)) {
    g_free(rec.made);
    rec.made = g_strdup(rec.path);
  }
  return true;
}

}  // namespace

bool rds_record_active() { return rec.active; }

bool rds_record_writing() { return rec.active && rec.file; }

const char* rds_record_path() { return rec.path; }

const char* rds_record_made_path() { return rec.file ? rec.path : rec.made; }

void rds_record_start() {
  if (rec.active) return;
  if (!rec.pending) rec.pending = g_string_new(nullptr);
  rec.active = true;
  rec.visit = false;
  rec.timer = g_timeout_add(FLUSH_MS, flush_timer, nullptr);
  changed();
}

void rds_record_stop() {
  if (!rec.active) return;
  // Has to run while active is still true: the flush writes nothing once it is false.
  end_visit();
  if (!rec.active) return;  // the last write failed and ended it already
  close_file();
  rec.active = false;
  if (rec.timer) g_source_remove(rec.timer);
  rec.timer = 0;
  changed();
}

void rds_record_shutdown() {
  rec.window_gone = true;
  rds_record_stop();
}

void rds_record_tuned(int freq) {
  if (rec.active && rec.visit && freq != rec.freq) end_visit();
}

void rds_record_group(const uint16_t blocks[4], const uint8_t levels[4]) {
  if (!rec.active) return;
  const int freq = tuner_get_freq();
  // Compared here too, so a group from a new frequency stays out of the old file even if
  // rds_record_tuned has not been called yet.
  if (rec.visit && freq != rec.freq) {
    end_visit();
    if (!rec.active) return;
  }
  const gint64 now = rds_record_clock();
  const bool utc = conf.interface.utc;
  if (!rec.visit) {
    rec.visit = true;
    rec.freq = freq;
    g_free(rec.path);
    rec.path = visit_path(freq, now, utc);
    rds_record_format_header(rec.pending, now, utc);
    changed();
  }
  rds_record_format_group(rec.pending, blocks, levels, now, utc);
}

bool rds_record_flush() {
  if (!rec.active || !rec.visit) return rec.active;
  if (rec.file && !still_at_path()) {
    // What was written went with the old folder; the visit goes on by its path.
    fclose(rec.file);
    rec.file = nullptr;
    if (!open_file(rds_record_clock())) {
      fail(errno);
      return false;
    }
    if (!rec.window_gone)
      report_status(4000, "<b>The recording's folder was removed or replaced; it goes on in %s</b>",
                    rec.path);
    changed();
  }
  if (!rec.file) {
    if (!open_file(0)) {
      fail(errno);
      return false;
    }
    changed();
  }
  if (rec.pending->len == 0) return true;
  errno = 0;
  const bool written = fwrite(rec.pending->str, 1, rec.pending->len, rec.file) == rec.pending->len;
  if (!written || fflush(rec.file) != 0) {
    fail(errno ? errno : EIO);
    return false;
  }
  g_string_truncate(rec.pending, 0);
  return true;
}

void rds_record_format_header(GString* out, gint64 time_us, bool utc) {
  g_string_append(out, R"(<recorder="TUVEX" date=")");
  append_time(out, time_us, utc, "%Y-%m-%d");
  g_string_append(out, "\" time=\"");
  append_time(out, time_us, utc, "%H-%M-%S");
  g_string_append(out, "\" source=\"0\" name=\"\" location=\"\" notes=\"\">\r\n");
}

void rds_record_format_group(GString* out, const uint16_t blocks[4], const uint8_t levels[4],
                             gint64 time_us, bool utc) {
  for (int i = 0; i < 4; i++) {
    if (levels[i] >= 3)
      g_string_append(out, "----");
    else
      g_string_append_printf(out, "%04X", blocks[i]);
    g_string_append_c(out, ' ');
  }
  append_time(out, time_us, utc, "@%Y/%m/%d %H:%M:%S");
  // The fraction is cut to hundredths, not rounded: 1234567 leaves 234567 microseconds, which
  // gives .23, so the value stays within 00 to 99.
  g_string_append_printf(out, ".%02d\r\n", (int)(time_us % G_USEC_PER_SEC / 10000));
}
