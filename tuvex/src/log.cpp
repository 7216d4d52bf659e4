#include "log.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "conf.h"
#include "report.h"
#include "tuner.h"

namespace {

constexpr guint FLUSH_MS = 1000;  // a killed program loses at most this much

FILE* logfp = nullptr;
std::string log_path;  // of the open file
std::string pending;   // lines not yet written
guint flush_timer = 0;
std::string kept_status;  // another module's failure, not to be covered
std::string ps_buff;
bool ps_buff_error = true;
std::string rt_buff[2];

GDateTime* now() {
  return conf.interface.utc ? g_date_time_new_now_utc() : g_date_time_new_now_local();
}

void report_failure() {
  // A reason shown by the group recording stays readable for its time.
  if (!kept_status.empty() && kept_status == report_status_text()) return;
  kept_status.clear();
  report_status(2000, "<b>Failed to create a log. Check logging directory in settings.</b>");
}

// Whether the open file is still the one its path names: the folder may have
// been removed or replaced while it was open.
bool still_at_path() {
  struct stat open_file, at_path;
  if (fstat(fileno(logfp), &open_file) != 0) return true;  // cannot tell
  return g_stat(log_path.c_str(), &at_path) == 0 && open_file.st_dev == at_path.st_dev &&
         open_file.st_ino == at_path.st_ino;
}

// Goes on by the same path in a folder made anew; reports when it cannot.
void follow_path() {
  fclose(logfp);
  logfp = nullptr;
  char* day = g_path_get_dirname(log_path.c_str());
  g_mkdir_with_parents(day, 0755);
  g_free(day);
  logfp = g_fopen(log_path.c_str(), "a");
  if (!logfp) {
    report_failure();  // the next item tries a new file
    return;
  }
  report_status(4000, "<b>The RDS log's folder was removed or replaced; the log goes on in %s</b>",
                log_path.c_str());
}

// Puts what waits on the disk; write errors are ignored.
void write_pending() {
  if (!pending.empty()) fwrite(pending.data(), 1, pending.size(), logfp);
  fflush(logfp);
  pending.clear();
}

gboolean flush_tick(gpointer) {
  if (!still_at_path()) follow_path();
  if (!logfp) {
    pending.clear();
    flush_timer = 0;
    return G_SOURCE_REMOVE;
  }
  write_pending();
  return G_SOURCE_CONTINUE;
}

bool open_log() {
  ps_buff.assign(8, ' ');
  ps_buff_error = true;
  rt_buff[0].assign(64, ' ');
  rt_buff[1].assign(64, ' ');

  GDateTime* time = now();
  char* date = g_date_time_format(time, "%Y-%m-%d");
  char* clock = g_date_time_format(time, "%H%M%S");
  g_date_time_unref(time);
  char* dir = log_directory();
  char* day = g_build_filename(dir, date, nullptr);
  g_mkdir_with_parents(day, 0755);  // a failure shows as the file not opening
  char* name = g_strdup_printf("%d-%s.txt", tuner_get_freq(), clock);
  char* path = g_build_filename(day, name, nullptr);
  // Appending: a visit to the same frequency within the same second keeps the first.
  logfp = g_fopen(path, "a");
  if (logfp) log_path = path;
  g_free(path);
  g_free(name);
  g_free(day);
  g_free(dir);
  g_free(clock);
  g_free(date);
  if (!logfp) {
    report_failure();
    return false;
  }
  flush_timer = g_timeout_add(FLUSH_MS, flush_tick, nullptr);
  return true;
}

// Steps 1 and 2 of every item: logging on and a file open.
bool ready() {
  if (!conf.logs.rds_logging) {
    log_cleanup();
    return false;
  }
  return logfp || open_log();
}

void write_line(const char* format, ...) G_GNUC_PRINTF(1, 2);
void write_line(const char* format, ...) {
  GDateTime* time = now();
  char* stamp = g_date_time_format(time, "%Y-%m-%d %H:%M:%S");
  g_date_time_unref(time);
  va_list args;
  va_start(args, format);
  char* record = g_strdup_vprintf(format, args);
  va_end(args);
  // Kept until the next tick: the handlers never wait for the disk.
  pending += stamp;
  pending += '\t';
  pending += record;
  pending += '\n';
  g_free(record);
  g_free(stamp);
}

// The text as written: spaces as "_" when the setting asks for it.
std::string shown(const char* text) {
  if (!conf.logs.replace_spaces) return text;
  char* copy = replace_spaces(text);
  std::string result = copy;
  g_free(copy);
  return result;
}

}  // namespace

char* log_directory() {
  if (conf.logs.log_dir && *conf.logs.log_dir) return g_strdup(conf.logs.log_dir);
  return g_build_filename(g_get_user_data_dir(), "tuvex", "logs", nullptr);
}

void log_pi(int pi, int err_level) {
  if (pi < 0) return;  // a cleared PI is no item
  if (!ready()) return;
  std::string marks = err_level > 0 ? "\t" + std::string(MIN(err_level, 9), '?') : "";
  write_line("PI\t%04X%s", pi & 0xFFFF, marks.c_str());
}

void log_ps(const char* ps, int has_errors) {
  if (!ps || !ready()) return;
  const bool errors = has_errors != 0;
  // The same text is written again when its error state changes.
  if (ps_buff == ps && ps_buff_error == errors) return;
  ps_buff = ps;
  ps_buff_error = errors;
  write_line("PS\t%s%s", shown(ps).c_str(), errors ? "\t?" : "");
}

void log_rt(int index, const char* text) {
  // The index is tested first, so a bad one neither opens a file nor reaches past rt_buff.
  if ((index != 0 && index != 1) || !text || !ready()) return;
  if (rt_buff[index] == text) return;
  rt_buff[index] = text;
  write_line("RT%d\t%s", index + 1, shown(text).c_str());
}

void log_pty(const char* pty) {
  if (!pty || !ready()) return;
  write_line("PTY\t%s", pty);
}

void log_ecc(const char* country, uint8_t ecc) {
  if (!country || !ready()) return;
  if (g_strcmp0(country, "??") == 0)
    write_line("ECC\t?? (%02X)", ecc);
  else
    write_line("ECC\t%s", country);
}

void log_af(const char* af) {
  if (!af || !ready()) return;
  write_line("AF\t%s", af);
}

void log_cleanup() {
  if (flush_timer) g_source_remove(flush_timer);
  flush_timer = 0;
  if (!logfp) return;
  write_pending();
  fclose(logfp);
  logfp = nullptr;
}

void log_keep_status() { kept_status = report_status_text(); }

char* replace_spaces(const char* text) {
  char* copy = g_strdup(text);
  for (char* p = copy; *p; ++p)
    if (*p == ' ') *p = '_';
  return copy;
}
