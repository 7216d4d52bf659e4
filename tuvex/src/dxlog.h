#pragma once
// The DX log: one row per station heard (frequency and PI) in an SQLite
// database, kept by a writer thread so that the main loop never waits on the
// disk. What the display decodes reaches it through the dxlog_* feed below,
// which decides when a station counts as heard. No toolkit here.

#include <glib.h>

#include <cstdint>
#include <string>
#include <vector>

// One row of table "stations". Unknown values: pty, ecc -1, best_level NaN,
// empty ps and country.
struct dxlog_row_t {
  int freq = 0;  // kHz
  int pi = 0;
  std::string ps;  // 8 characters, spaces kept
  int pty = -1;
  int ecc = -1;
  std::string country;
  std::string first_heard;  // ISO 8601 UTC, seconds
  std::string last_heard;
  double best_level;  // dBf
  int visits = 0;
  std::string note;
  dxlog_row_t();
};

inline constexpr int DXLOG_SCHEMA_VERSION = 1;

// What the log tells the user (status bar) and a change of rows (the
// window reloads). Called on the main loop; either may be null.
struct dxlog_hooks_t {
  void (*status)(const char* message);
  void (*changed)();
};
extern dxlog_hooks_t dxlog_hooks;

// <XDG data>/tuvex/dxlog.sqlite3, newly allocated.
char* dxlog_default_path();

// Starts the writer thread on path (null: the default). It opens, checks and
// migrates the database; a failure reaches the status hook and the log stays
// off. Opening an open log first closes it.
void dxlog_open(const char* path);
// Writes what is queued and stops the thread.
void dxlog_close();
// Waits until the writer has opened the file and written everything queued
// before this call (tests, exit). False when the log is off.
bool dxlog_sync();
// The log is open and writable.
bool dxlog_available();
const char* dxlog_path();
// When this program opened the log (ISO 8601 UTC): the window's "this session".
const char* dxlog_session_start();

// Changes from the window; queued for the writer like every other change.
void dxlog_delete(int freq, int pi);
void dxlog_set_note(int freq, int pi, const char* note);

// Reads every row with a connection of its own (the caller's thread).
// False with a message when the file cannot be read.
bool dxlog_read_all(const char* path, std::vector<dxlog_row_t>* rows, std::string* error);

// RFC 4180: a header line, CRLF line ends, fields with a comma, quote or
// line break quoted, quotes doubled. UTF-8 as stored.
std::string dxlog_csv(const std::vector<const dxlog_row_t*>& rows);

// ---- The feed, from the display on the main loop ----

// The tuned frequency changed: what was heard before is finished.
void dxlog_tune(int freq);
// A PI received, with its error level (0: none).
void dxlog_pi(int pi, int err);
// The PS as decoded; complete: 8 characters without an error.
void dxlog_ps(const char* text, bool complete);
void dxlog_pty(int pty);
void dxlog_ecc(int ecc, const char* country);
// A signal report, raw dBf.
void dxlog_level(float level);

// What is known of the tuned station, for the survey.
struct dxlog_current_t {
  int freq;
  int pi;        // -1 before any error-free PI
  int pi_count;  // error-free receptions of pi since tuning
  bool logged;   // counted as heard, its row written
  bool ps_complete;
  std::string ps;
};
dxlog_current_t dxlog_current();

// Most pages the file may grow to, 0 for no bound of the log's own: tests
// make a full disk with it.
extern int dxlog_max_pages;

// Time of the rows, replaceable by tests (default: the real clock).
extern gint64 (*dxlog_now_us)();
