/*
 * Keeps one record of the tuned station and turns its changes into operations that a background
 * thread applies to an SQLite table. The feed functions update the record. Once a PI has repeated
 * without errors, write_current() builds an upsert and enqueue() merges it with a waiting one for
 * the same station. run() opens the file, drains the queue in batched transactions and posts
 * notices to the main loop through GLib idle calls. The writer's queue, flags and counters are
 * shared under its mutex. The station record has no lock, so the feed must stay on one thread.
 */
#include "dxlog.h"

#include <glib/gstdio.h>
#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

// NaN marks a level not yet measured. It compares unequal even to itself, so test it with
// std::isnan; it is stored as NULL and left empty in the CSV.
dxlog_row_t::dxlog_row_t() : best_level(std::numeric_limits<double>::quiet_NaN()) {}

dxlog_hooks_t dxlog_hooks = {nullptr, nullptr};
gint64 (*dxlog_now_us)() = g_get_real_time;
int dxlog_max_pages = 0;

namespace {

// A station counts as heard after this many error-free PIs on one frequency.
constexpr int PI_HEARD = 2;
// The writer gathers changes this long into one transaction.
constexpr auto BATCH = std::chrono::milliseconds(250);

// Each step brings a database from version i to i + 1.
const char* const MIGRATIONS[] = {
    "CREATE TABLE stations ("
    " freq INTEGER NOT NULL, pi INTEGER NOT NULL, ps TEXT, pty INTEGER, ecc INTEGER,"
    " country TEXT, first_heard TEXT NOT NULL, last_heard TEXT NOT NULL, best_level REAL,"
    " visits INTEGER NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY (freq, pi)) WITHOUT ROWID",
};
// migrate() indexes MIGRATIONS from the stored version up to this constant, so a step added
// without raising the version, or the reverse, must not compile.
static_assert(G_N_ELEMENTS(MIGRATIONS) == DXLOG_SCHEMA_VERSION);

// A NULL among the new values keeps the stored column, so a half-decoded station erases nothing.
// first_heard and note are absent from the update and survive it. SQLite's two-argument max()
// gives NULL if either side is NULL, hence the crossed coalesce: stored NULL and new 31.5 become
// max(31.5, 31.5).
const char* const UPSERT =
    "INSERT INTO stations (freq, pi, ps, pty, ecc, country, first_heard, last_heard,"
    " best_level, visits) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?10, ?7, ?8, ?9)"
    " ON CONFLICT (freq, pi) DO UPDATE SET ps = coalesce(excluded.ps, ps),"
    " pty = coalesce(excluded.pty, pty), ecc = coalesce(excluded.ecc, ecc),"
    " country = coalesce(excluded.country, country), last_heard = excluded.last_heard,"
    " best_level = max(coalesce(best_level, excluded.best_level),"
    "                  coalesce(excluded.best_level, best_level)),"
    " visits = visits + excluded.visits";

enum class op_kind { upsert, remove, note };

// freq and pi in row are the key for each kind. A remove uses nothing else, and a note adds only
// the note text.
struct op_t {
  op_kind kind;
  dxlog_row_t row;  // upsert: visits is the number of new visits
};

// lock guards the queue, the flags and the counters. wake serves both directions: it tells the
// thread of new work or a stop, and tells dxlog_sync() of progress.
struct writer_t {
  std::mutex lock;
  std::condition_variable wake;
  std::vector<op_t> queue;
  bool stop = false;
  bool opened = false;  // the opening has finished, well or not
  bool ok = false;      // open and writable
  // An upsert merged into a waiting entry is not counted again, since that entry already has its
  // number.
  uint64_t queued = 0;  // ops ever queued
  uint64_t done = 0;    // ops written (or dropped by a failure)
  std::thread thread;
  std::string path;
};

// Null while the log is closed. After a failed opening it stays set, with ok false, until
// dxlog_close() joins the thread and deletes it.
writer_t* writer;

// ---- Messages to the main loop ----

gboolean status_idle(gpointer data) {
  // The text is owned here and freed right after the hook returns, so a hook must copy whatever it
  // wants to keep.
  auto* text = static_cast<char*>(data);
  if (dxlog_hooks.status) dxlog_hooks.status(text);
  g_free(text);
  return G_SOURCE_REMOVE;
}

// A message for the status bar; the diagnostic names the file too.
void report(const std::string& path, const char* format, ...) G_GNUC_PRINTF(2, 3);
void report(const std::string& path, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = g_strdup_vprintf(format, args);
  va_end(args);
  printf("dxlog: %s: %s\n", path.c_str(), text);
  // report() is called on the writer thread, so the hook is not called directly; the idle call
  // carries the text over and takes ownership of it.
  g_idle_add(status_idle, text);
}

gboolean changed_idle(gpointer) {
  if (dxlog_hooks.changed) dxlog_hooks.changed();
  return G_SOURCE_REMOVE;
}

// ---- The writer thread ----

const char* reason(int code) {
  // The low byte is the primary result code and extended codes add detail above it:
  // SQLITE_IOERR_WRITE is 778, and 778 & 0xFF is 10, SQLITE_IOERR.
  switch (code & 0xFF) {
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_READONLY:
      return "it is read-only";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "another program holds it";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "it is damaged";
    case SQLITE_CANTOPEN:
      return "it cannot be opened";
    case SQLITE_IOERR:
      return "of an input/output error";
    default:
      return sqlite3_errstr(code);
  }
}

bool exec(sqlite3* db, const char* sql, int* code) {
  *code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return *code == SQLITE_OK;
}

// Checks the file; 0 when sound, else the SQLite code that says why not.
int check(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  int code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
  if (code != SQLITE_OK) return code;
  code = sqlite3_step(st);
  int result = 0;
  // quick_check answers with a single row "ok" or with rows describing problems, so the first row
  // settles it. Stepping can also fail outright, and that code is passed on.
  if (code == SQLITE_ROW) {
    const char* text = (const char*)sqlite3_column_text(st, 0);
    if (!text || strcmp(text, "ok") != 0) result = SQLITE_CORRUPT;
  } else if (code != SQLITE_DONE) {
    result = code;
  }
  sqlite3_finalize(st);
  return result;
}

// A new database reports 0, which makes migrate() begin with the first step.
int user_version(sqlite3* db, int* version) {
  sqlite3_stmt* st = nullptr;
  int code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  if (code != SQLITE_OK) return code;
  code = sqlite3_step(st);
  if (code == SQLITE_ROW) *version = sqlite3_column_int(st, 0), code = SQLITE_OK;
  sqlite3_finalize(st);
  return code;
}

// Brings the schema to DXLOG_SCHEMA_VERSION in one transaction.
int migrate(sqlite3* db) {
  int version = 0, code = user_version(db, &version);
  if (code != SQLITE_OK) return code;
  // SQLite's result codes are not negative, so -1 lets try_open() tell a newer schema from a
  // failure.
  if (version > DXLOG_SCHEMA_VERSION) return -1;
  if (version == DXLOG_SCHEMA_VERSION) return SQLITE_OK;
  // The version number lives in the database header and is covered by the transaction, so the
  // tables and the number change together or not at all.
  if (!exec(db, "BEGIN IMMEDIATE", &code)) return code;
  for (int v = version; v < DXLOG_SCHEMA_VERSION; v++)
    if (!exec(db, MIGRATIONS[v], &code)) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return code;
    }
  char* sql = g_strdup_printf("PRAGMA user_version = %d", DXLOG_SCHEMA_VERSION);
  const bool set = exec(db, sql, &code);
  g_free(sql);
  if (!set || !exec(db, "COMMIT", &code)) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return code;
  }
  return SQLITE_OK;
}

// Moves a damaged file (and its journal) aside; returns the new name.
std::string keep_aside(const std::string& path) {
  GDateTime* now = g_date_time_new_now_utc();
  char* stamp = g_date_time_format(now, "%Y%m%dT%H%M%SZ");
  g_date_time_unref(now);
  const std::string base = path + ".corrupt-" + stamp;
  g_free(stamp);
  std::string aside = base;
  // Two moves within one second share a stamp, and a rename would replace the earlier file. The
  // second name therefore ends in "-2", the third in "-3".
  for (int n = 2; g_file_test(aside.c_str(), G_FILE_TEST_EXISTS); n++)
    aside = base + "-" + std::to_string(n);
  // The empty string tells open_log() that the damaged file is still in place.
  if (g_rename(path.c_str(), aside.c_str()) != 0) return "";
  // The WAL can hold commits that the main file lacks, so it follows under the matching name; left
  // behind, it would lie beside the new database. It may not exist, so the result is ignored. The
  // -shm file is only an index that SQLite can rebuild.
  g_rename((path + "-wal").c_str(), (aside + "-wal").c_str());
  g_unlink((path + "-shm").c_str());
  return aside;
}

struct connection_t {
  sqlite3* db = nullptr;
  int lock_fd = -1;  // flock on the file: one tuvex per log
};

void disconnect(connection_t* c) {
  // SQLite can hand back a handle even when opening fails, so db is closed whenever it is set.
  // Resetting both fields makes a second call harmless.
  if (c->db) sqlite3_close_v2(c->db);
  c->db = nullptr;
  // Only after SQLite has closed the file: closing any descriptor of it
  // drops the process's POSIX locks.
  if (c->lock_fd >= 0) close(c->lock_fd);
  c->lock_fd = -1;
}

// corrupt makes open_log() move the file aside and try once more; failed leaves the file where it
// is.
enum class opened { ok, failed, corrupt };

// On any result but ok, c may be partly filled and the caller must disconnect() it. The message is
// set only for failed.
opened try_open(const std::string& path, connection_t* c, std::string* message) {
  // This descriptor serves only the flock, as SQLite opens the file by itself. O_CREAT may leave
  // an empty file, which SQLite takes for an empty database.
  c->lock_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (c->lock_fd < 0) {
    const int e = errno;
    if (e == EACCES || e == EROFS || e == EPERM) {
      *message = "The DX log is read-only; running without it.";
    } else {
      *message =
          std::string("The DX log cannot be opened (") + g_strerror(e) + "); running without it.";
    }
    return opened::failed;
  }
  // Locked before SQLite looks at the file, so that a log held by another instance is never
  // checked or moved aside. LOCK_NB makes this fail at once instead of waiting.
  if (flock(c->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    *message = "The DX log is in use by another tuvex; running without it.";
    return opened::failed;
  }
  int code =
      sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (code == SQLITE_OK) {
    // Another program may hold a lock briefly; SQLite retries for up to two seconds before it
    // gives SQLITE_BUSY.
    sqlite3_busy_timeout(c->db, 2000);
    int check_code = check(c->db);
    if ((check_code & 0xFF) == SQLITE_CORRUPT || (check_code & 0xFF) == SQLITE_NOTADB)
      return opened::corrupt;
    code = check_code;
  }
  if (code == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    code = sqlite3_prepare_v2(c->db, "PRAGMA journal_mode = WAL", -1, &st, nullptr);
    if (code == SQLITE_OK) {
      code = sqlite3_step(st);
      code = code == SQLITE_ROW ? SQLITE_OK : code;
      sqlite3_finalize(st);
    }
  }
  // In WAL mode NORMAL syncs at checkpoints and not at each commit. A power cut may cost the
  // latest commits but leaves the database consistent.
  if (code == SQLITE_OK) exec(c->db, "PRAGMA synchronous = NORMAL", &code);
  // Growing past this count gives SQLITE_FULL, the code a full disk gives too.
  if (code == SQLITE_OK && dxlog_max_pages > 0) {
    char* sql = g_strdup_printf("PRAGMA max_page_count = %d", dxlog_max_pages);
    exec(c->db, sql, &code);
    g_free(sql);
  }
  if (code == SQLITE_OK) {
    code = migrate(c->db);
    if (code == -1) {
      *message = "The DX log is from a newer tuvex; running without it.";
      return opened::failed;
    }
  }
  if ((code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB) return opened::corrupt;
  if (code != SQLITE_OK) {
    *message = std::string("The DX log cannot be used: ") + reason(code) + "; running without it.";
    return opened::failed;
  }
  return opened::ok;
}

// Returns true with c ready for use. On false the user has been told why and c is empty again.
bool open_log(const std::string& path, connection_t* c) {
  char* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  std::string message;
  opened result = try_open(path, c, &message);
  if (result == opened::corrupt) {
    // The old flock belongs to the file about to be renamed, so it is given up here, and the
    // second try_open() locks the file newly made at path.
    disconnect(c);
    const std::string aside = keep_aside(path);
    if (aside.empty()) {
      report(path, "The DX log is damaged and cannot be moved aside; running without it.");
      return false;
    }
    result = try_open(path, c, &message);
    char* name = g_path_get_basename(aside.c_str());
    if (result == opened::ok)
      report(path, "The DX log was damaged: kept as %s, started anew.", name);
    else if (result == opened::corrupt)
      message = "The DX log cannot be made anew; running without it.";
    g_free(name);
  }
  if (result != opened::ok) {
    report(path, "%s", message.c_str());
    disconnect(c);
    return false;
  }
  return true;
}

// An empty text becomes NULL, which the coalesce() in UPSERT reads as "keep what is stored".
void bind_text(sqlite3_stmt* st, int i, const std::string& s) {
  if (s.empty())
    sqlite3_bind_null(st, i);
  else
    sqlite3_bind_text(st, i, s.c_str(), (int)s.size(), SQLITE_TRANSIENT);
}

// Negative means unknown and becomes NULL; 0 is a real value and is stored.
void bind_int(sqlite3_stmt* st, int i, int v) {
  if (v < 0)
    sqlite3_bind_null(st, i);
  else
    sqlite3_bind_int(st, i, v);
}

int write_op(sqlite3* db, const op_t& op) {
  const char* sql = op.kind == op_kind::upsert ? UPSERT
                    : op.kind == op_kind::remove
                        ? "DELETE FROM stations WHERE freq = ?1 AND pi = ?2"
                        : "UPDATE stations SET note = ?3 WHERE freq = ?1 AND pi = ?2";
  sqlite3_stmt* st = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (code != SQLITE_OK) return code;
  const dxlog_row_t& r = op.row;
  sqlite3_bind_int(st, 1, r.freq);
  sqlite3_bind_int(st, 2, r.pi);
  if (op.kind == op_kind::note) {
    // Bound directly and not through bind_text(): the column is NOT NULL, so clearing a note must
    // store '' and not NULL.
    sqlite3_bind_text(st, 3, r.note.c_str(), (int)r.note.size(), SQLITE_TRANSIENT);
  } else if (op.kind == op_kind::upsert) {
    bind_text(st, 3, r.ps);
    bind_int(st, 4, r.pty);
    bind_int(st, 5, r.ecc);
    bind_text(st, 6, r.country);
    bind_text(st, 7, r.last_heard);
    if (std::isnan(r.best_level))
      sqlite3_bind_null(st, 8);
    else
      sqlite3_bind_double(st, 8, r.best_level);
    sqlite3_bind_int(st, 9, r.visits);
    bind_text(st, 10, r.first_heard);
  }
  code = sqlite3_step(st);
  sqlite3_finalize(st);
  // None of the three statements returns rows, so SQLITE_DONE is the one good outcome.
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Applies the operations in queue order, all or none. The order matters: a remove followed by an
// upsert of the same station must end with a fresh row.
int write_batch(sqlite3* db, const std::vector<op_t>& ops) {
  int code;
  if (!exec(db, "BEGIN IMMEDIATE", &code)) return code;
  for (const op_t& op : ops)
    if ((code = write_op(db, op)) != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return code;
    }
  // A failed COMMIT can leave the transaction open, hence the ROLLBACK.
  if (!exec(db, "COMMIT", &code)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return code;
}

void run(writer_t* w) {
  pthread_setname_np(pthread_self(), "dxlog");
  connection_t c;
  const bool ok = open_log(w->path, &c);
  {
    std::lock_guard<std::mutex> guard(w->lock);
    w->opened = true;
    w->ok = ok;
    // Changes are accepted while the file is still being opened; if that fails, they are dropped
    // here.
    if (!ok) {
      w->done = w->queued;
      w->queue.clear();
    }
  }
  w->wake.notify_all();
  if (!ok) return;

  std::unique_lock<std::mutex> guard(w->lock);
  for (;;) {
    // The loop ends only when stop is set and the queue is empty, so changes queued before
    // dxlog_close() are still written.
    w->wake.wait(guard, [w] { return w->stop || !w->queue.empty(); });
    if (w->queue.empty() && w->stop) break;
    // Gather what arrives within a moment into one transaction.
    if (!w->stop) w->wake.wait_for(guard, BATCH, [w] { return w->stop; });
    std::vector<op_t> ops;
    ops.swap(w->queue);
    // Read under the same lock as the swap: changes queued during the write get higher numbers and
    // are not taken for done.
    const uint64_t upto = w->queued;
    // The lock is released for the disk work, so enqueue() on the main loop does not wait for it.
    guard.unlock();
    const int code = write_batch(c.db, ops);
    guard.lock();
    w->done = upto;
    // One failed batch turns the log off until it is opened again. With ok false, enqueue()
    // refuses further changes, and whatever arrived during the write is dropped.
    if (code != SQLITE_OK) {
      w->ok = false;
      w->queue.clear();
      w->done = w->queued;
      guard.unlock();
      report(w->path, "The DX log cannot be written: %s; running without it.", reason(code));
      guard.lock();
      w->wake.notify_all();
      break;
    }
    w->wake.notify_all();
    g_idle_add(changed_idle, nullptr);
  }
  guard.unlock();
  disconnect(&c);
}

void enqueue(op_t&& op) {
  if (!writer) return;
  std::lock_guard<std::mutex> guard(writer->lock);
  // Before the opening has finished, changes are queued; after a failure they are discarded, so
  // the queue cannot grow without a reader.
  if (writer->opened && !writer->ok) return;
  // Changes to one station since the last write become one.
  if (op.kind == op_kind::upsert)
    for (auto it = writer->queue.rbegin(); it != writer->queue.rend(); ++it) {
      if (it->row.freq != op.row.freq || it->row.pi != op.row.pi) continue;
      // The search runs from the newest entry back. A remove or note for this station ends it,
      // because merging into an older upsert would move this change ahead of that operation.
      if (it->kind != op_kind::upsert) break;
      // The merged entry stands for both changes: a waiting upsert with 1 visit and a new one with
      // 0 give 1. The earlier first_heard is kept, and unknown new values are filled from the
      // waiting ones.
      op.row.visits += it->row.visits;
      op.row.first_heard = it->row.first_heard;
      if (op.row.ps.empty()) op.row.ps = it->row.ps;
      if (op.row.pty < 0) op.row.pty = it->row.pty;
      if (op.row.ecc < 0) op.row.ecc = it->row.ecc;
      if (op.row.country.empty()) op.row.country = it->row.country;
      if (std::isnan(op.row.best_level) || it->row.best_level > op.row.best_level)
        op.row.best_level = it->row.best_level;
      it->row = op.row;
      writer->wake.notify_all();
      return;
    }
  writer->queue.push_back(std::move(op));
  writer->queued++;
  writer->wake.notify_all();
}

// ---- The tuned station ----

struct station_t {
  int freq = 0;
  int pi = -1;
  int pi_count = 0;
  bool logged = false;
  // The first write after tuning carries one visit and later ones carry 0, so rewriting the row
  // does not inflate the count.
  bool visit_counted = false;
  std::string ps;
  bool ps_complete = false;
  int pty = -1;
  int ecc = -1;
  std::string country;
  double best_level = std::numeric_limits<double>::quiet_NaN();
};

station_t current;

// Fixed-width UTC text sorts in time order. The division drops the fraction: 1999999 microseconds
// give second 1.
std::string now_text() {
  GDateTime* t = g_date_time_new_from_unix_utc(dxlog_now_us() / G_USEC_PER_SEC);
  char* text = g_date_time_format(t, "%Y-%m-%dT%H:%M:%SZ");
  g_date_time_unref(t);
  std::string s = text;
  g_free(text);
  return s;
}

// Queues everything known of the station, not just what changed; UPSERT and enqueue() sort out the
// rest. Does nothing until the station counts as heard.
void write_current() {
  if (!current.logged) return;
  op_t op{op_kind::upsert, {}};
  op.row.freq = current.freq;
  op.row.pi = current.pi;
  // An incomplete PS is left empty, so a name already stored stays.
  if (current.ps_complete) op.row.ps = current.ps;
  op.row.pty = current.pty;
  op.row.ecc = current.ecc;
  op.row.country = current.country;
  op.row.last_heard = now_text();
  // Takes effect only if the row is new, as UPSERT leaves first_heard alone on a conflict.
  op.row.first_heard = op.row.last_heard;
  op.row.best_level = current.best_level;
  op.row.visits = current.visit_counted ? 0 : 1;
  current.visit_counted = true;
  enqueue(std::move(op));
}

// The level written last: a row is rewritten for a level only when it
// rose by a tenth of a dB, not for every report.
double written_level = -std::numeric_limits<double>::infinity();

}  // namespace

char* dxlog_default_path() {
  return g_build_filename(g_get_user_data_dir(), "tuvex", "dxlog.sqlite3", nullptr);
}

namespace {
std::string session_start;
}

const char* dxlog_session_start() { return session_start.c_str(); }

void dxlog_open(const char* path) {
  dxlog_close();
  // Reopening keeps the first time, so the session spans all openings in one run of the program.
  if (session_start.empty()) session_start = now_text();
  writer = new writer_t;
  if (path) {
    writer->path = path;
  } else {
    char* p = dxlog_default_path();
    writer->path = p;
    g_free(p);
  }
  // The path must be set before this line, because the thread reads it without the lock.
  writer->thread = std::thread(run, writer);
}

void dxlog_close() {
  if (!writer) return;
  {
    std::lock_guard<std::mutex> guard(writer->lock);
    // Set under the lock, so the thread cannot miss it between testing its predicate and falling
    // asleep.
    writer->stop = true;
  }
  writer->wake.notify_all();
  writer->thread.join();
  delete writer;
  writer = nullptr;
}

bool dxlog_sync() {
  if (!writer) return false;
  std::unique_lock<std::mutex> guard(writer->lock);
  // Fixed on entry, so changes queued later do not prolong the wait. A failed opening or write
  // ends it too.
  const uint64_t target = writer->queued;
  writer->wake.notify_all();
  writer->wake.wait(guard,
                    [target] { return writer->opened && (!writer->ok || writer->done >= target); });
  return writer->ok;
}

bool dxlog_available() {
  if (!writer) return false;
  std::lock_guard<std::mutex> guard(writer->lock);
  return writer->opened && writer->ok;
}

const char* dxlog_path() { return writer ? writer->path.c_str() : nullptr; }

// The removal goes through the queue, so it keeps its place among the upserts already waiting.
void dxlog_delete(int freq, int pi) {
  op_t op{op_kind::remove, {}};
  op.row.freq = freq;
  op.row.pi = pi;
  enqueue(std::move(op));
  // A station still tuned is logged again as a new row.
  if (current.freq == freq && current.pi == pi) current.visit_counted = false;
}

// Only an existing row can take a note; for a station without one the UPDATE matches nothing and
// the text is lost.
void dxlog_set_note(int freq, int pi, const char* note) {
  op_t op{op_kind::note, {}};
  op.row.freq = freq;
  op.row.pi = pi;
  op.row.note = note ? note : "";
  enqueue(std::move(op));
}

namespace {

// Rows the table holds, to reserve room before reading them.
int row_count(sqlite3* db) {
  // A failure gives 0, which merely means that no room is reserved.
  sqlite3_stmt* st = nullptr;
  int n = 0;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM stations", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return n;
}

// NULL leaves *out as it was, which is empty for a new row.
void column_text(sqlite3_stmt* st, int i, std::string* out) {
  if (const unsigned char* t = sqlite3_column_text(st, i))
    out->assign((const char*)t, sqlite3_column_bytes(st, i));
}

// The counterpart of bind_int(): NULL comes back as -1.
int column_int(sqlite3_stmt* st, int i) {
  return sqlite3_column_type(st, i) == SQLITE_NULL ? -1 : sqlite3_column_int(st, i);
}

}  // namespace

bool dxlog_read_all(const char* path, std::vector<dxlog_row_t>* rows, std::string* error) {
  rows->clear();
  sqlite3* db = nullptr;
  // The connection is this call's alone: no locking around each column.
  int code = sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* st = nullptr;
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(db, 1000);
    rows->reserve(row_count(db));
    code = sqlite3_prepare_v2(db,
                              "SELECT freq, pi, ps, pty, ecc, country, first_heard, last_heard,"
                              " best_level, visits, note FROM stations",
                              -1, &st, nullptr);
  }
  // A failed open or prepare skips the loop. Only SQLITE_DONE counts as success, and rows read
  // before an error stay in *rows.
  while (code == SQLITE_OK || code == SQLITE_ROW) {
    code = sqlite3_step(st);
    if (code != SQLITE_ROW) break;
    dxlog_row_t& r = rows->emplace_back();
    r.freq = sqlite3_column_int(st, 0);
    r.pi = sqlite3_column_int(st, 1);
    column_text(st, 2, &r.ps);
    r.pty = column_int(st, 3);
    r.ecc = column_int(st, 4);
    column_text(st, 5, &r.country);
    column_text(st, 6, &r.first_heard);
    column_text(st, 7, &r.last_heard);
    if (sqlite3_column_type(st, 8) != SQLITE_NULL) r.best_level = sqlite3_column_double(st, 8);
    r.visits = sqlite3_column_int(st, 9);
    column_text(st, 10, &r.note);
  }
  const bool ok = code == SQLITE_DONE;
  // The message belongs to the connection, so it is copied before the close. db is null only if
  // SQLite could not allocate a handle.
  if (!ok && error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return ok;
}

namespace {

// Quotes only where needed: a,b becomes "a,b" and 5" becomes "5""".
void csv_field(std::string& out, const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) {
    out += s;
    return;
  }
  out += '"';
  for (char ch : s) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

}  // namespace

std::string dxlog_csv(const std::vector<const dxlog_row_t*>& rows) {
  std::string out = "freq,pi,ps,pty,ecc,country,first_heard,last_heard,best_level,visits,note\r\n";
  char buf[64];
  for (const dxlog_row_t* r : rows) {
    out += std::to_string(r->freq);
    // The PI always has four hexadecimal digits: 0x123 is written as 0123.
    snprintf(buf, sizeof(buf), ",%04X,", (unsigned)r->pi);
    out += buf;
    csv_field(out, r->ps);
    out += ',';
    if (r->pty >= 0) out += std::to_string(r->pty);
    out += ',';
    if (r->ecc >= 0) snprintf(buf, sizeof(buf), "%02X", (unsigned)r->ecc), out += buf;
    out += ',';
    csv_field(out, r->country);
    out += ',' + r->first_heard + ',' + r->last_heard + ',';
    if (!std::isnan(r->best_level)) {
      // Formats with a point in any locale; a decimal comma would split the field in two.
      g_ascii_formatd(buf, sizeof(buf), "%.1f", r->best_level);
      out += buf;
    }
    out += ',' + std::to_string(r->visits) + ',';
    csv_field(out, r->note);
    out += "\r\n";
  }
  return out;
}

void dxlog_tune(int freq) {
  // A repeated report of the same frequency must not start a new visit.
  if (freq == current.freq) return;
  // Written before the reset, so that last_heard marks the end of the visit.
  write_current();
  current = station_t{};
  current.freq = freq;
  written_level = -std::numeric_limits<double>::infinity();
}

void dxlog_pi(int pi, int err) {
  if (pi < 0) return;  // a clear: what was heard stays
  if (err != 0) return;
  if (pi != current.pi) {
    // Another station on the same frequency: the first one is done.
    write_current();
    // The frequency and the level belong to the channel and not to the PI, so they outlive the
    // change of station.
    const int freq = current.freq;
    const double level = current.best_level;
    current = station_t{};
    current.freq = freq;
    current.best_level = level;
    current.pi = pi;
  }
  // The count restarts with each new PI, so A, B, A logs nothing while A, A logs A. Testing for
  // equality makes this write happen once per count.
  if (++current.pi_count == PI_HEARD && current.freq > 0) {
    current.logged = true;
    write_current();
  }
}

void dxlog_ps(const char* text, bool complete) {
  if (!complete || !text || current.pi < 0) return;
  // The same name arrives again and again; only a new one is worth a write.
  if (current.ps_complete && current.ps == text) return;
  current.ps = text;
  current.ps_complete = true;
  write_current();
}

void dxlog_pty(int pty) {
  // PTY is a five-bit code, so anything outside 0..31 is ignored.
  if (pty < 0 || pty > 31 || pty == current.pty || current.pi < 0) return;
  current.pty = pty;
  write_current();
}

void dxlog_ecc(int ecc, const char* country) {
  const std::string name = country ? country : "";
  if (ecc < 0 || current.pi < 0 || (ecc == current.ecc && current.country == name)) return;
  current.ecc = ecc;
  current.country = name;
  write_current();
}

void dxlog_level(float level) {
  if (std::isnan(level)) return;
  // The best level is gathered even before the station is logged, so its first row already has it.
  if (std::isnan(current.best_level) || level > current.best_level) current.best_level = level;
  // After 40.0 was written, 40.05 waits and 40.2 is written. The initial minus infinity lets the
  // first level through.
  if (current.logged && current.best_level >= written_level + 0.1) {
    written_level = current.best_level;
    write_current();
  }
}

dxlog_current_t dxlog_current() {
  return {current.freq,   current.pi,          current.pi_count,
          current.logged, current.ps_complete, current.ps};
}
