#include "conf.h"

#include "report.h"

#include <glib/gstdio.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

conf_t conf;

bool conf_secret_enabled = true;
const gchar* conf_secret_program = "tuvex";
gint conf_secret_timeout_ms = 2000;

static gchar* path;
static GKeyFile* keyfile;
static bool loaded;

static const char* const TITLE = "Configuration";

// ---------------------------------------------------------------------------
// Keys, in write order. The table drives both reading and writing, so a key
// cannot be read under one name and written under another.

namespace {

enum class kind {
  integer,
  boolean,
  real,
  string,
  color,
  port,
  hosts,
  names,
  ant_list,
  presets,
  freqs,
  timeouts,
  marks
};

struct conf_key {
  const char* group;
  const char* key;
  kind type;
  void* field;
  gint i;         // integer and boolean default
  const char* s;  // string and colour default
};

const gchar* const default_hosts[] = {"localhost", nullptr};
const gchar* const default_ant_names[] = {"Ant A", "Ant B", "Ant C", "Ant D", nullptr};
constexpr gint default_presets[CONF_PRESETS] = {87600, 89400,  91300,  93100,  95000,  96800,
                                                98600, 100500, 102400, 104200, 106100, 107900};
constexpr gdouble default_offset = 0.0;

// clang-format off
#define I(g, k, f, d) {g, #k, kind::integer, &conf.f.k, d, nullptr}
#define B(g, k, f, d) {g, #k, kind::boolean, &conf.f.k, d, nullptr}
#define S(g, k, f, d) {g, #k, kind::string, &conf.f.k, 0, d}
#define C(g, k, f, d) {g, #k, kind::color, &conf.f.k, 0, d}
#define X(g, k, f, t) {g, #k, t, &conf.f.k, 0, nullptr}
#define KEY(k, d) I("keyboard", k, keyboard, d)

const conf_key keys[] = {
  I("window", x, window, -1),
  I("window", y, window, -1),

  B("connection", network, connection, FALSE),
  S("connection", serial, connection, "/dev/ttyUSB0"),
  X("connection", host, connection, kind::hosts),
  X("connection", port, connection, kind::port),

  I("tuner", volume, tuner, 100),
  B("tuner", rfgain, tuner, FALSE),
  B("tuner", ifgain, tuner, FALSE),
  I("tuner", agc, tuner, 2),
  I("tuner", deemphasis, tuner, 0),

  I("interface", initial_freq, interface, 87500),
  I("interface", event_action, interface, 0),
  B("interface", utc, interface, TRUE),
  B("interface", fm_10k_steps, interface, FALSE),
  B("interface", mw_10k_steps, interface, FALSE),
  B("interface", auto_connect, interface, FALSE),
  B("interface", disconnect_confirm, interface, FALSE),
  B("interface", auto_reconnect, interface, FALSE),
  B("interface", grab_focus, interface, FALSE),
  B("interface", hide_decorations, interface, FALSE),
  B("interface", hide_interference, interface, FALSE),
  B("interface", hide_radiotext, interface, FALSE),
  B("interface", hide_statusbar, interface, FALSE),
  B("interface", restore_position, interface, TRUE),
  B("interface", title_tuner_info, interface, FALSE),
  I("interface", title_tuner_mode, interface, 0),
  B("interface", accessibility, interface, FALSE),
  B("interface", horizontal_af, interface, FALSE),
  B("interface", dark_theme, interface, TRUE),
  B("interface", screen_clipboard, interface, TRUE),

  I("signal", unit, signal, 0),
  I("signal", display, signal, 1),
  I("signal", mode, signal, 0),
  I("signal", height, signal, 110),
  X("signal", offset, signal, kind::real),
  B("signal", scroll, signal, TRUE),
  B("signal", avg, signal, FALSE),
  B("signal", grid, signal, TRUE),
  C("signal", color_mono, signal, "#B5B5FF"),
  C("signal", color_stereo, signal, "#8080FF"),
  C("signal", color_rds, signal, "#3333FF"),
  C("signal", color_mono_dark, signal, "#006600"),
  C("signal", color_stereo_dark, signal, "#35A128"),
  C("signal", color_rds_dark, signal, "#8FF0A4"),

  I("rds", pty_set, rds, 0),
  B("rds", reset, rds, FALSE),
  I("rds", reset_timeout, rds, 60),
  I("rds", ps_info_error, rds, 2),
  I("rds", ps_data_error, rds, 1),
  B("rds", ps_progressive, rds, FALSE),
  B("rds", ps_prog_override, rds, TRUE),
  I("rds", rt_info_error, rds, 0),
  I("rds", rt_data_error, rds, 0),
  B("rds", rt_progressive, rds, TRUE),
  B("rds", rt_prog_override, rds, TRUE),

  B("antenna", show_alignment, antenna, FALSE),
  B("antenna", swap_rotator, antenna, FALSE),
  I("antenna", count, antenna, 4),
  B("antenna", clear_rds, antenna, TRUE),
  B("antenna", auto_switch, antenna, FALSE),
  X("antenna", ant_start, antenna, kind::ant_list),
  X("antenna", ant_stop, antenna, kind::ant_list),
  X("antenna", ant_offset, antenna, kind::ant_list),
  X("antenna", ant_name, antenna, kind::names),

  I("logs", rdsspy_port, logs, 7376),
  B("logs", rdsspy_auto, logs, FALSE),
  B("logs", rdsspy_run, logs, FALSE),
  S("logs", rdsspy_exec, logs, ""),
  B("logs", srcp, logs, FALSE),
  I("logs", srcp_port, logs, 9031),
  B("logs", rds_logging, logs, FALSE),
  B("logs", replace_spaces, logs, TRUE),
  S("logs", log_dir, logs, ""),
  S("logs", screen_dir, logs, ""),

  KEY(tune_up, 65363),
  KEY(tune_down, 65361),
  KEY(tune_fine_up, 65362),
  KEY(tune_fine_down, 65364),
  KEY(tune_jump_up, 65365),
  KEY(tune_jump_down, 65366),
  KEY(tune_back, 66),
  KEY(tune_reset, 82),
  KEY(screenshot, 83),
  KEY(bw_up, 93),
  KEY(bw_down, 91),
  KEY(bw_auto, 92),
  KEY(rotate_cw, 65360),
  KEY(rotate_ccw, 65367),
  KEY(switch_antenna, 65535),
  KEY(rds_ps_mode, 96),
  KEY(scan_toggle, 81),
  KEY(scan_prev, 60),
  KEY(scan_next, 62),
  KEY(stereo_toggle, 77),
  KEY(mode_toggle, 70),

  {"presets", "presets", kind::presets, conf.presets, 0, nullptr},

  X("scheduler", freqs, scheduler, kind::freqs),
  X("scheduler", timeouts, scheduler, kind::timeouts),
  I("scheduler", default_timeout, scheduler, 30),

  I("scan", x, scan, -1),
  I("scan", y, scan, -1),
  I("scan", width, scan, 950),
  I("scan", height, scan, 150),
  I("scan", start, scan, 87500),
  I("scan", end, scan, 108000),
  I("scan", step, scan, 100),
  I("scan", bw, scan, 12),
  B("scan", continuous, scan, FALSE),
  B("scan", relative, scan, FALSE),
  B("scan", peak_hold, scan, TRUE),
  B("scan", mark_tuned, scan, TRUE),
  B("scan", update, scan, TRUE),
  X("scan", marks, scan, kind::marks),

  I("rds_details", key, rds_details, 68),

  S("links", listen_address, links, ""),
  I("dxlog", key, dxlog, 76),
  I("dxlog", threshold, dxlog, 10),
  I("dxlog", timeout, dxlog, 8),
  I("dxlog", width, dxlog, 1100),
  I("dxlog", height, dxlog, 500),
};
// clang-format on

#undef I
#undef B
#undef S
#undef C
#undef X
#undef KEY

}  // namespace

// ---------------------------------------------------------------------------
// Credential store. Every call is asynchronous on the main loop and given up
// after conf_secret_timeout_ms: neither a hung provider nor an unlock prompt
// nobody can answer holds a save, the window or the end of the program. The
// store is asked only when the password differs from what it is known to
// hold, one call at a time; a failure makes the password last for this run
// only, and the status bar says why, once.

static const SecretSchema* secret_schema() {
  static const SecretSchema schema = {
      "org.tuvex.Password",
      SECRET_SCHEMA_NONE,
      {{"program", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"setting", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}

static const char* const SECRET_SETTING = "connection.password";

namespace {

enum class secret_op { lookup, store, clear };

// Shared by the bound and the completion; the last one to let go frees it,
// so a call given up on can still complete safely.
struct secret_call {
  int refs = 2;
  secret_op op;
  bool abandoned = false;   // given up or no longer wanted: its answer is dropped
  gchar* value = nullptr;   // store: the password sent; lookup: the password read
  gchar* before = nullptr;  // lookup: conf's password when it started
  GCancellable* cancel = nullptr;
  guint timer = 0;
};

// Why the store is not used for the rest of the run.
enum class store_down { no, absent, silent, failed };

secret_call* in_flight;  // the one call under way, or null
// What the store holds as far as this run knows: null when unknown.
gchar* stored_password;
store_down down = store_down::no;
gchar* down_reason;  // the failure's own words, for store_down::failed
// Set while the kept password is still to be read (conf_init was told to wait).
bool secret_pending;
bool save_wanted;  // a save or a kept password asked the store to follow conf
bool told_not_kept;
bool told_not_removed;
std::vector<std::pair<void (*)(gpointer), gpointer>> when_read;

}  // namespace

void (*conf_status_hook)(const char* text) = nullptr;

static void secret_call_unref(secret_call* call) {
  if (--call->refs > 0) return;
  g_free(call->value);
  g_free(call->before);
  g_clear_object(&call->cancel);
  delete call;
}

static void tell(const char* text) {
  if (conf_status_hook)
    conf_status_hook(text);
  else
    report_status(8000, "%s", text);
}

static const char* down_words() {
  switch (down) {
    case store_down::absent:
      return "there is no key ring on this desktop";
    case store_down::silent:
      return "the key ring did not answer";
    default:
      return down_reason ? down_reason : "the key ring failed";
  }
}

// No bus, or nothing on it that provides the service, is a desktop without
// a key ring; a call that ran out of time is one that did not answer.
static store_down classify(const GError* error) {
  if (!error) return store_down::failed;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
      (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_TIMED_OUT &&
       error->code != G_IO_ERROR_DBUS_ERROR))
    return store_down::absent;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return store_down::silent;
  return store_down::failed;
}

static void secret_sync();

// The store cannot be used: the password lasts for this run only.
static void secret_down(store_down why, const GError* error) {
  down = why;
  g_free(down_reason);
  down_reason = why == store_down::failed && error ? g_strdup(error->message) : nullptr;
  // Said inside a sentence of ours.
  if (down_reason) {
    g_strchomp(down_reason);
    size_t length = strlen(down_reason);
    if (length && down_reason[length - 1] == '.') down_reason[length - 1] = 0;
  }
}

static void tell_not_kept() {
  if (told_not_kept || !*conf.connection.password) return;
  told_not_kept = true;
  gchar* text = g_strdup_printf("The password is kept until tuvex ends: %s.", down_words());
  tell(text);
  g_free(text);
}

static void run_when_read() {
  auto callbacks = std::move(when_read);
  when_read.clear();
  for (auto& [callback, data] : callbacks) callback(data);
}

static void secret_finished(secret_call* call, bool ok, const GError* error) {
  if (call->timer) {
    g_source_remove(call->timer);
    call->timer = 0;
    secret_call_unref(call);  // the bound's share; the caller still holds one
  }
  if (in_flight == call) in_flight = nullptr;

  if (call->op == secret_op::lookup) {
    if (ok) {
      g_free(stored_password);
      stored_password = g_strdup(call->value ? call->value : "");
      // The kept password wins over one left in the file by an older
      // version, but not over one given meanwhile.
      if (call->value && *call->value && !g_strcmp0(conf.connection.password, call->before))
        conf_update_string_const(&conf.connection.password, call->value);
    } else {
      secret_down(error ? classify(error) : store_down::silent, error);
      if (down != store_down::absent) {
        gchar* text = g_strdup_printf("The kept password could not be read: %s.", down_words());
        tell(text);
        g_free(text);
      }
    }
    run_when_read();
  } else if (ok) {
    g_free(stored_password);
    stored_password = g_strdup(call->value);
  } else {
    secret_down(error ? classify(error) : store_down::silent, error);
    if (call->op == secret_op::clear && !told_not_removed) {
      told_not_removed = true;
      gchar* text = g_strdup_printf("The kept password could not be removed from the key ring: %s.",
                                    down_words());
      tell(text);
      g_free(text);
    }
  }
  // The password may have changed again while the call was under way; a
  // password still to be moved out of an old file waits for the next save.
  if (call->op != secret_op::lookup || save_wanted) secret_sync();
}

static void secret_done(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<secret_call*>(data);
  GError* error = nullptr;
  bool ok = false;
  switch (call->op) {
    case secret_op::lookup: {
      gchar* password = secret_password_lookup_finish(result, &error);
      ok = !error;
      if (ok) call->value = g_strdup(password ? password : "");
      secret_password_free(password);
      break;
    }
    case secret_op::store:
      ok = secret_password_store_finish(result, &error);
      break;
    case secret_op::clear:
      // False without an error only means there was nothing to remove.
      secret_password_clear_finish(result, &error);
      ok = !error;
      break;
  }
  if (!call->abandoned) secret_finished(call, ok, error);
  g_clear_error(&error);
  secret_call_unref(call);
}

static gboolean secret_expired(gpointer data) {
  auto* call = static_cast<secret_call*>(data);
  call->timer = 0;
  call->abandoned = true;
  g_cancellable_cancel(call->cancel);
  secret_finished(call, false, nullptr);
  secret_call_unref(call);
  return G_SOURCE_REMOVE;
}

static void secret_start(secret_op op, const gchar* password) {
  auto* call = new secret_call;
  call->op = op;
  call->cancel = g_cancellable_new();
  call->value = g_strdup(password);
  if (op == secret_op::lookup) call->before = g_strdup(conf.connection.password);
  in_flight = call;
  call->timer = g_timeout_add((guint)std::max(conf_secret_timeout_ms, 1), secret_expired, call);
  switch (op) {
    case secret_op::lookup:
      secret_password_lookup(secret_schema(), call->cancel, secret_done, call, "program",
                             conf_secret_program, "setting", SECRET_SETTING, nullptr);
      break;
    case secret_op::store:
      secret_password_store(secret_schema(), SECRET_COLLECTION_DEFAULT,
                            "TUVEX tuner server password", password, call->cancel, secret_done,
                            call, "program", conf_secret_program, "setting", SECRET_SETTING,
                            nullptr);
      break;
    case secret_op::clear:
      secret_password_clear(secret_schema(), call->cancel, secret_done, call, "program",
                            conf_secret_program, "setting", SECRET_SETTING, nullptr);
      break;
  }
}

// Brings the store in line with conf.connection.password, unless a call is
// under way (its end comes back here) or the store is known to be of no use.
static void secret_sync() {
  if (!conf_secret_enabled || in_flight) return;
  // What the store holds must be known before the password is saved over it.
  if (secret_pending) {
    conf_read_secret();
    return;
  }
  const gchar* password = conf.connection.password ? conf.connection.password : "";
  if (down != store_down::no) {
    tell_not_kept();
    return;
  }
  if (stored_password && !strcmp(stored_password, password)) return;
  if (*password)
    secret_start(secret_op::store, password);
  else if (stored_password)
    secret_start(secret_op::clear, nullptr);
}

// Lets go of a call under way: its answer, whenever it comes, is dropped.
static void secret_forget() {
  if (!in_flight) return;
  secret_call* call = in_flight;
  in_flight = nullptr;
  call->abandoned = true;
  if (call->timer) {
    g_source_remove(call->timer);
    call->timer = 0;
    secret_call_unref(call);  // the bound's share
  }
  g_cancellable_cancel(call->cancel);
}

void conf_read_secret() {
  if (!secret_pending) return;
  secret_pending = false;
  if (!conf_secret_enabled) {
    run_when_read();
    return;
  }
  secret_start(secret_op::lookup, nullptr);
}

void conf_secret_when_read(void (*callback)(gpointer), gpointer data) {
  conf_read_secret();
  if (in_flight && in_flight->op == secret_op::lookup)
    when_read.emplace_back(callback, data);
  else
    callback(data);
}

void conf_keep_password(const gchar* password) {
  conf_update_string_const(&conf.connection.password, password);
  save_wanted = true;
  secret_sync();
}

bool conf_secret_busy() { return in_flight != nullptr; }

static gboolean wake(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

bool conf_secret_wait(gint ms) {
  bool expired = false;
  guint timer = g_timeout_add((guint)std::max(ms, 1), wake, &expired);
  while (in_flight && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return in_flight == nullptr;
}

// ---------------------------------------------------------------------------
// Reading

static gint read_int(const char* group, const char* key, gint fallback) {
  GError* error = nullptr;
  gint value = g_key_file_get_integer(keyfile, group, key, &error);
  if (error) {
    g_error_free(error);
    return fallback;
  }
  return value;
}

static gboolean read_bool(const char* group, const char* key, gboolean fallback) {
  GError* error = nullptr;
  gboolean value = g_key_file_get_boolean(keyfile, group, key, &error);
  if (error) {
    g_error_free(error);
    return fallback;
  }
  return value ? TRUE : FALSE;
}

static gdouble read_double(const char* group, const char* key, gdouble fallback) {
  GError* error = nullptr;
  gdouble value = g_key_file_get_double(keyfile, group, key, &error);
  if (error) {
    g_error_free(error);
    return fallback;
  }
  // "nan" and "inf" parse, but no level offset can be either.
  return std::isfinite(value) ? value : fallback;
}

static gchar* read_string(const char* group, const char* key, const char* fallback) {
  gchar* value = g_key_file_get_string(keyfile, group, key, nullptr);
  return value ? value : g_strdup(fallback);
}

static GdkRGBA read_color(const char* group, const char* key, const char* fallback) {
  GdkRGBA color;
  gchar* text = g_key_file_get_string(keyfile, group, key, nullptr);
  if (!text || !gdk_rgba_parse(&color, text)) gdk_rgba_parse(&color, fallback);
  g_free(text);
  return color;
}

// The file's integer list, or empty when missing or not all integers.
static std::vector<gint> read_int_list(const char* group, const char* key) {
  gsize length = 0;
  gint* values = g_key_file_get_integer_list(keyfile, group, key, &length, nullptr);
  std::vector<gint> result;
  if (values) result.assign(values, values + length);
  g_free(values);
  return result;
}

gchar** conf_read_strings(GKeyFile* file, const gchar* group, const gchar* key,
                          const gchar* const* defaults) {
  gsize count = 0;
  gchar** list = g_key_file_get_string_list(file, group, key, &count, nullptr);
  if (!list) return g_strdupv(const_cast<gchar**>(defaults));

  gsize wanted = g_strv_length(const_cast<gchar**>(defaults));
  if (count >= wanted) return list;

  gchar** result = g_new0(gchar*, wanted + 1);
  for (gsize i = 0; i < wanted; i++)
    result[i] = g_strdup(i < count && *list[i] ? list[i] : defaults[i]);
  g_strfreev(list);
  return result;
}

static void read_key(const conf_key& k) {
  switch (k.type) {
    case kind::integer:
      *static_cast<gint*>(k.field) = read_int(k.group, k.key, k.i);
      break;
    case kind::boolean:
      *static_cast<gboolean*>(k.field) = read_bool(k.group, k.key, k.i);
      break;
    case kind::real:
      *static_cast<gdouble*>(k.field) = read_double(k.group, k.key, default_offset);
      break;
    case kind::string:
      *static_cast<gchar**>(k.field) = read_string(k.group, k.key, k.s);
      break;
    case kind::color:
      *static_cast<GdkRGBA*>(k.field) = read_color(k.group, k.key, k.s);
      break;
    case kind::port:
      *static_cast<guint16*>(k.field) = (guint16)(read_int(k.group, k.key, 7373) & 0xFFFF);
      break;
    case kind::hosts:
      *static_cast<gchar***>(k.field) = conf_read_strings(keyfile, k.group, k.key, default_hosts);
      break;
    case kind::names:
      *static_cast<gchar***>(k.field) =
          conf_read_strings(keyfile, k.group, k.key, default_ant_names);
      break;
    case kind::ant_list: {
      std::vector<gint> values = read_int_list(k.group, k.key);
      auto* field = static_cast<gint*>(k.field);
      for (int i = 0; i < CONF_ANTENNAS; i++) field[i] = i < (int)values.size() ? values[i] : 0;
      break;
    }
    case kind::presets: {
      std::vector<gint> values = read_int_list(k.group, k.key);
      for (int i = 0; i < CONF_PRESETS; i++)
        conf.presets[i] = i < (int)values.size() ? values[i] : default_presets[i];
      break;
    }
    case kind::freqs:
    case kind::timeouts:
      break;  // read as a pair below
    case kind::marks: {
      // Same result as adding the values one by one, without the quadratic cost.
      std::vector<gint> values = read_int_list(k.group, k.key);
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      GList* marks = nullptr;
      for (auto v = values.rbegin(); v != values.rend(); ++v)
        marks = g_list_prepend(marks, GINT_TO_POINTER(*v));
      conf.scan.marks = marks;
      break;
    }
  }
}

static void read_scheduler() {
  std::vector<gint> freqs = read_int_list("scheduler", "freqs");
  std::vector<gint> timeouts = read_int_list("scheduler", "timeouts");
  gsize count = std::min(freqs.size(), timeouts.size());
  conf.scheduler.count = count;
  conf.scheduler.freqs =
      count ? static_cast<gint*>(g_memdup2(freqs.data(), count * sizeof(gint))) : nullptr;
  conf.scheduler.timeouts =
      count ? static_cast<gint*>(g_memdup2(timeouts.data(), count * sizeof(gint))) : nullptr;
}

// Values that no control or dialog could have given would reach the widgets
// (a combo box index outside its list) and the tuner, or overflow (a
// timeout in ms): an index outside its list takes the default, a number the
// nearest end of the range the settings dialog allows.
static gint default_of(const void* field) {
  for (const conf_key& k : keys)
    if (k.field == field) return k.i;
  return 0;
}

static void index_in(gint* field, gint count) {
  if (*field < 0 || *field >= count) *field = default_of(field);
}

static void bring_into_range() {
  index_in(&conf.tuner.agc, 4);
  index_in(&conf.tuner.deemphasis, 3);
  index_in(&conf.interface.event_action, 3);
  index_in(&conf.interface.title_tuner_mode, 6);
  index_in(&conf.signal.unit, 3);
  index_in(&conf.signal.display, 3);
  index_in(&conf.signal.mode, 2);
  index_in(&conf.rds.pty_set, 2);
  for (gint* level : {&conf.rds.ps_info_error, &conf.rds.ps_data_error, &conf.rds.rt_info_error,
                      &conf.rds.rt_data_error})
    index_in(level, 3);
  conf.signal.height = std::clamp(conf.signal.height, 50, 300);
  conf.rds.reset_timeout = std::clamp(conf.rds.reset_timeout, 1, 10000);
  conf.scheduler.default_timeout = std::clamp(conf.scheduler.default_timeout, 1, 99999);
  for (gsize i = 0; i < conf.scheduler.count; i++)
    conf.scheduler.timeouts[i] = std::clamp(conf.scheduler.timeouts[i], 1, 99999);
  // The DX log window's size: the toolkit refuses a window past 32767 pixels.
  conf.dxlog.width = std::clamp(conf.dxlog.width, 200, 8192);
  conf.dxlog.height = std::clamp(conf.dxlog.height, 150, 8192);
}

// ---------------------------------------------------------------------------
// Writing

static void write_key(const conf_key& k) {
  switch (k.type) {
    case kind::integer:
      g_key_file_set_integer(keyfile, k.group, k.key, *static_cast<gint*>(k.field));
      break;
    case kind::boolean:
      g_key_file_set_boolean(keyfile, k.group, k.key, *static_cast<gboolean*>(k.field));
      break;
    case kind::real:
      g_key_file_set_double(keyfile, k.group, k.key, *static_cast<gdouble*>(k.field));
      break;
    case kind::string:
      g_key_file_set_string(keyfile, k.group, k.key, *static_cast<gchar**>(k.field));
      break;
    case kind::color: {
      gchar* text = gdk_rgba_to_string(static_cast<GdkRGBA*>(k.field));
      g_key_file_set_string(keyfile, k.group, k.key, text);
      g_free(text);
      break;
    }
    case kind::port:
      g_key_file_set_integer(keyfile, k.group, k.key, *static_cast<guint16*>(k.field));
      break;
    case kind::hosts:
    case kind::names: {
      gchar** list = *static_cast<gchar***>(k.field);
      g_key_file_set_string_list(keyfile, k.group, k.key, list,
                                 g_strv_length(const_cast<gchar**>(list)));
      break;
    }
    case kind::ant_list:
      g_key_file_set_integer_list(keyfile, k.group, k.key, static_cast<gint*>(k.field),
                                  CONF_ANTENNAS);
      break;
    case kind::presets:
      g_key_file_set_integer_list(keyfile, k.group, k.key, conf.presets, CONF_PRESETS);
      break;
    case kind::freqs:
    case kind::timeouts: {
      gint* values = k.type == kind::freqs ? conf.scheduler.freqs : conf.scheduler.timeouts;
      if (conf.scheduler.count && values)
        g_key_file_set_integer_list(keyfile, k.group, k.key, values, conf.scheduler.count);
      else
        g_key_file_remove_key(keyfile, k.group, k.key, nullptr);
      break;
    }
    case kind::marks: {
      std::vector<gint> values;
      for (GList* l = conf.scan.marks; l; l = l->next) values.push_back(GPOINTER_TO_INT(l->data));
      if (values.empty())
        g_key_file_remove_key(keyfile, k.group, k.key, nullptr);
      else
        g_key_file_set_integer_list(keyfile, k.group, k.key, values.data(), values.size());
      break;
    }
  }
}

// A symbolic link stays one: the file it points at is the one replaced.
static gchar* write_target() {
  if (g_file_test(path, G_FILE_TEST_IS_SYMLINK)) {
    char* real = realpath(path, nullptr);
    if (real) {
      gchar* target = g_strdup(real);
      free(real);
      return target;
    }
  }
  return g_strdup(path);
}

// Writes the text beside the file and renames it over the old one, so the
// file is always either the old or the new configuration, never a part.
static void save_text(const gchar* text, gsize length) {
  g_autofree gchar* target = write_target();
  g_autofree gchar* dir = g_path_get_dirname(target);
  g_autofree gchar* base = g_path_get_basename(target);
  g_autofree gchar* name = g_strdup_printf(".%s.XXXXXX", base);
  g_autofree gchar* temp = g_build_filename(dir, name, nullptr);

  struct stat old;
  bool exists = lstat(target, &old) == 0;
  // Only a regular file is replaced: a rename over a device, a FIFO or a
  // link that leads nowhere would destroy it. A rename needs only the
  // directory; a file the user cannot write (one made read-only to keep it
  // as it is) must still stop the save.
  int fd = -1;
  if (!exists || (S_ISREG(old.st_mode) && access(target, W_OK) == 0))
    fd = g_mkstemp_full(temp, O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    report_dialog(false, GTK_MESSAGE_ERROR, TITLE,
                  "Unable to save the configuration to a file:\n%s", path);
    return;
  }
  if (exists) (void)fchmod(fd, old.st_mode & 07777);

  gsize written = 0;
  while (written < length) {
    ssize_t n = write(fd, text + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += (gsize)n;
  }
  bool ok = written == length;
  if (!ok)
    report_dialog(false, GTK_MESSAGE_ERROR, TITLE,
                  "Failed to save the configuration to a file:\n%s\n(wrote only %d of %d bytes)",
                  path, (int)written, (int)length);
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && g_rename(temp, target) != 0) ok = false;
  if (!ok) {
    if (written == length)
      report_dialog(false, GTK_MESSAGE_ERROR, TITLE,
                    "Unable to save the configuration to a file:\n%s", path);
    g_unlink(temp);
  }
}

void conf_write() {
  for (const conf_key& k : keys) write_key(k);

  // The key ring takes the password in its own time; the file never does.
  save_wanted = true;
  secret_sync();
  g_key_file_remove_key(keyfile, "connection", "password", nullptr);

  GError* error = nullptr;
  gsize length = 0;
  g_autofree gchar* text = g_key_file_to_data(keyfile, &length, &error);
  if (!text) {
    report_dialog(false, GTK_MESSAGE_ERROR, TITLE, "Unable to generate the configuration file.\n%s",
                  error ? error->message : "");
    g_clear_error(&error);
    return;
  }
  // A file larger than the load takes would be put aside unread at the next
  // start, every setting with it: the one on disk stays instead.
  if (length > (gsize)CONF_FILE_MAX)
    report_dialog(false, GTK_MESSAGE_ERROR, TITLE,
                  "Unable to save the configuration to a file:\n%s\n"
                  "(it would be %lu bytes, more than the %lu that can be read back)",
                  path, (unsigned long)length, (unsigned long)CONF_FILE_MAX);
  else
    save_text(text, length);
}

// ---------------------------------------------------------------------------
// Loading

static void conf_release() {
  g_free(conf.connection.serial);
  g_strfreev(conf.connection.host);
  g_free(conf.connection.password);
  g_strfreev(conf.antenna.ant_name);
  g_free(conf.logs.rdsspy_exec);
  g_free(conf.logs.log_dir);
  g_free(conf.logs.screen_dir);
  g_free(conf.links.listen_address);
  g_free(conf.scheduler.freqs);
  g_free(conf.scheduler.timeouts);
  g_list_free(conf.scan.marks);
  conf = conf_t{};
  g_key_file_free(keyfile);
  keyfile = nullptr;
  g_free(path);
  path = nullptr;
  secret_forget();
  g_free(stored_password);
  stored_password = nullptr;
  g_free(down_reason);
  down_reason = nullptr;
  down = store_down::no;
  told_not_kept = told_not_removed = secret_pending = save_wanted = false;
  when_read.clear();
}

// What reading the file found.
enum class file_state { read, missing, not_regular, unreadable, too_large };

// Reads the file when it is a regular one of at most CONF_FILE_MAX bytes. A
// device or a FIFO (through a link, say) would never end, or block.
static file_state read_regular(const gchar* name, gchar** bytes, gsize* length, mode_t* mode) {
  *bytes = nullptr;
  *length = 0;
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    // A link that leads nowhere is no file either.
    if (errno == ENOENT)
      return lstat(name, &st) == 0 ? file_state::not_regular : file_state::missing;
    return stat(name, &st) == 0 && S_ISREG(st.st_mode) ? file_state::unreadable
                                                       : file_state::not_regular;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return file_state::not_regular;
  }
  *mode = st.st_mode & 07777;
  if (st.st_size > CONF_FILE_MAX) {
    close(fd);
    return file_state::too_large;
  }
  // One byte more than allowed tells a file that grew meanwhile.
  gchar* buffer = static_cast<gchar*>(g_malloc((gsize)CONF_FILE_MAX + 1));
  gsize got = 0;
  bool failed = false;
  while (got <= (gsize)CONF_FILE_MAX) {
    ssize_t n = read(fd, buffer + got, (gsize)CONF_FILE_MAX + 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += (gsize)n;
  }
  close(fd);
  if (failed || got > (gsize)CONF_FILE_MAX) {
    g_free(buffer);
    return failed ? file_state::unreadable : file_state::too_large;
  }
  *bytes = buffer;
  *length = got;
  return file_state::read;
}

static gchar* file_path(const gchar* file) {
  if (file) return g_strdup(file);
  return g_build_filename(g_get_user_config_dir(), "tuvex", "tuvex.conf", nullptr);
}

gboolean conf_peek_dark_theme(const gchar* file) {
  gboolean dark = FALSE;
  for (const conf_key& k : keys)
    if (!strcmp(k.group, "interface") && !strcmp(k.key, "dark_theme")) dark = k.i;
  gchar* name = file_path(file);
  gchar* bytes = nullptr;
  gsize length = 0;
  mode_t mode = 0;
  GKeyFile* peek = g_key_file_new();
  if (read_regular(name, &bytes, &length, &mode) == file_state::read &&
      g_key_file_load_from_data(peek, bytes, length, G_KEY_FILE_NONE, nullptr)) {
    GError* error = nullptr;
    gboolean value = g_key_file_get_boolean(peek, "interface", "dark_theme", &error);
    if (!error) dark = value ? TRUE : FALSE;
    g_clear_error(&error);
  }
  g_key_file_free(peek);
  g_free(bytes);
  g_free(name);
  return dark;
}

// Writes a copy of the bytes beside the file with the original's mode, so
// the backup is never readable by more users than the file was.
static bool write_backup(const gchar* backup, const gchar* bytes, gsize length, mode_t mode) {
  gchar* temp = g_strconcat(backup, ".XXXXXX", nullptr);
  int fd = g_mkstemp_full(temp, O_WRONLY | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  for (gsize done = 0; ok && done < length;) {
    ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += (gsize)n;
  }
  if (fd >= 0) {
    if (ok && fchmod(fd, mode & 0777) != 0) ok = false;
    if (close(fd) != 0) ok = false;
  }
  if (ok && g_rename(temp, backup) != 0) ok = false;
  if (!ok && fd >= 0) g_unlink(temp);
  g_free(temp);
  return ok;
}

// Keeps a regular file that could not be used beside it, before the defaults
// replace it: a copy of what was read, or the file itself renamed when it
// could not be read. Returns the backup's name, or null when nothing was kept.
static gchar* keep_unreadable(file_state state, const gchar* bytes, gsize length, mode_t mode,
                              bool* failed) {
  *failed = false;
  if (state == file_state::missing) return nullptr;
  // Anything but a regular file is left as it is, and not written either.
  if (state == file_state::not_regular) {
    *failed = true;
    return nullptr;
  }
  gchar* backup = g_strconcat(path, ".bak", nullptr);
  bool kept = state == file_state::read ? write_backup(backup, bytes, length, mode)
                                        : g_rename(path, backup) == 0;
  if (!kept) {
    *failed = true;
    g_free(backup);
    return nullptr;
  }
  return backup;
}

// GKeyFile keeps every line of a key that a file repeats but shows only the
// last; removing the key then brings an older line back at the next load (a
// plain-text password among them). Such a file is rebuilt with one line per
// key, holding the value that is read.
static bool has_repeated_keys(GKeyFile* file) {
  bool repeated = false;
  gchar** groups = g_key_file_get_groups(file, nullptr);
  for (gchar** g = groups; *g && !repeated; g++) {
    gchar** names = g_key_file_get_keys(file, *g, nullptr, nullptr);
    GHashTable* seen = g_hash_table_new(g_str_hash, g_str_equal);
    for (gchar** k = names; names && *k && !repeated; k++) repeated = !g_hash_table_add(seen, *k);
    g_hash_table_destroy(seen);
    g_strfreev(names);
  }
  g_strfreev(groups);
  return repeated;
}

static GKeyFile* without_repeated_keys(GKeyFile* file) {
  if (!has_repeated_keys(file)) return file;
  GKeyFile* out = g_key_file_new();
  gchar** groups = g_key_file_get_groups(file, nullptr);
  for (gchar** g = groups; *g; g++) {
    // A group without keys is kept too: GKeyFile creates a group only with
    // a key, and removing that key leaves the group behind.
    if (!g_key_file_has_group(out, *g)) {
      g_key_file_set_value(out, *g, "tuvex-placeholder", "");
      g_key_file_remove_key(out, *g, "tuvex-placeholder", nullptr);
    }
    gchar** names = g_key_file_get_keys(file, *g, nullptr, nullptr);
    for (gchar** k = names; names && *k; k++) {
      if (g_key_file_has_key(out, *g, *k, nullptr)) continue;
      gchar* value = g_key_file_get_value(file, *g, *k, nullptr);
      g_key_file_set_value(out, *g, *k, value ? value : "");
      g_free(value);
      gchar* comment = g_key_file_get_comment(file, *g, *k, nullptr);
      if (comment) g_key_file_set_comment(out, *g, *k, comment, nullptr);
      g_free(comment);
    }
    g_strfreev(names);
    // The first group's comment is the file's top comment, copied below.
    gchar* comment = g == groups ? nullptr : g_key_file_get_comment(file, *g, nullptr, nullptr);
    if (comment) g_key_file_set_comment(out, *g, nullptr, comment, nullptr);
    g_free(comment);
  }
  g_strfreev(groups);
  gchar* top = g_key_file_get_comment(file, nullptr, nullptr, nullptr);
  if (top) g_key_file_set_comment(out, nullptr, nullptr, top, nullptr);
  g_free(top);
  g_key_file_free(file);
  return out;
}

void conf_init(const gchar* file, bool defer_secret) {
  if (loaded) conf_release();
  loaded = true;

  if (!file) {
    gchar* dir = g_build_filename(g_get_user_config_dir(), "tuvex", nullptr);
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
  }
  path = file_path(file);

  keyfile = g_key_file_new();
  gchar* bytes = nullptr;
  gsize length = 0;
  mode_t mode = 0600;
  file_state state = read_regular(path, &bytes, &length, &mode);
  bool failed =
      state != file_state::read ||
      !g_key_file_load_from_data(
          keyfile, bytes, length,
          (GKeyFileFlags)(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), nullptr);
  bool keep_failed = false;
  if (failed) {
    g_key_file_free(keyfile);
    keyfile = g_key_file_new();
    gchar* backup = keep_unreadable(state, bytes, length, mode, &keep_failed);
    if (backup)
      report_dialog(false, GTK_MESSAGE_INFO, TITLE,
                    "Unable to read the configuration.\n\nUsing default settings.\n\n"
                    "The old file was kept as:\n%s",
                    backup);
    else
      report_dialog(false, GTK_MESSAGE_INFO, TITLE, "%s",
                    "Unable to read the configuration.\n\nUsing default settings.");
    g_free(backup);
  } else {
    keyfile = without_repeated_keys(keyfile);
  }
  g_free(bytes);

  for (const conf_key& k : keys) read_key(k);
  read_scheduler();
  bring_into_range();

  conf.connection.password = read_string("connection", "password", "");
  secret_pending = true;
  if (!defer_secret) {
    conf_read_secret();
    conf_secret_wait(std::max(conf_secret_timeout_ms, 1) + 1000);
  }

  if (conf.antenna.count > CONF_ANTENNAS) conf.antenna.count = CONF_ANTENNAS;

  // A file that could not be kept aside is left as it is.
  if (failed && !keep_failed) conf_write();
}

// ---------------------------------------------------------------------------
// Small operations

void conf_add_host(const gchar* host) {
  if (!host) return;
  gchar** old = conf.connection.host;
  gchar** hosts = g_new0(gchar*, CONF_HOSTS_MAX + 1);
  int n = 0;
  hosts[n++] = g_strdup(host);
  for (gchar** h = old; h && *h && n < CONF_HOSTS_MAX; h++)
    if (g_ascii_strcasecmp(*h, host) != 0) hosts[n++] = g_strdup(*h);
  conf.connection.host = hosts;
  g_strfreev(old);
}

void conf_update_string(gchar** field, gchar* value) {
  g_free(*field);
  *field = value ? value : g_strdup("");
}

void conf_update_string_const(gchar** field, const gchar* value) {
  gchar* copy = g_strdup(value ? value : "");
  g_free(*field);
  *field = copy;
}

// Ascending; compared rather than subtracted so extreme values cannot overflow.
gint conf_uniq_int_list_cmp(gconstpointer a, gconstpointer b) {
  gint x = GPOINTER_TO_INT(a);
  gint y = GPOINTER_TO_INT(b);
  return (x > y) - (x < y);
}

void conf_uniq_int_list_add(GList** list, gint value) {
  if (!g_list_find(*list, GINT_TO_POINTER(value)))
    *list = g_list_insert_sorted(*list, GINT_TO_POINTER(value), conf_uniq_int_list_cmp);
}

void conf_uniq_int_list_toggle(GList** list, gint value) {
  GList* link = g_list_find(*list, GINT_TO_POINTER(value));
  if (link)
    *list = g_list_delete_link(*list, link);
  else
    *list = g_list_insert_sorted(*list, GINT_TO_POINTER(value), conf_uniq_int_list_cmp);
}

void conf_uniq_int_list_remove(GList** list, gint value) {
  *list = g_list_remove(*list, GINT_TO_POINTER(value));
}

void conf_uniq_int_list_clear_range(GList** list, gint low, gint high) {
  GList* l = *list;
  while (l) {
    GList* next = l->next;
    gint v = GPOINTER_TO_INT(l->data);
    if (v >= low && v <= high) *list = g_list_delete_link(*list, l);
    l = next;
  }
}

void conf_uniq_int_list_clear(GList** list) {
  g_list_free(*list);
  *list = nullptr;
}
