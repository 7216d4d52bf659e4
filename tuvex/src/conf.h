#pragma once
// The configuration: one record holding every setting, loaded once from a key
// file and written back whole. Only the main thread touches it.

#include <gdk/gdk.h>
#include <glib.h>

#include <sys/types.h>

#include <cstddef>

inline constexpr int CONF_ANTENNAS = 4;
inline constexpr int CONF_PRESETS = 12;
inline constexpr int CONF_HOSTS_MAX = 5;
// A configuration file larger than this is not read (real ones are a few KiB).
inline constexpr off_t CONF_FILE_MAX = 1 << 20;

// One part per key-file group, one field per key. Strings are owned by conf
// and never null after conf_init (empty means not set); string lists are
// null-terminated and owned by conf.
// The settings that choose one of a few things; the file keeps them as
// these integers.
enum conf_signal_unit { SIGNAL_UNIT_DBF = 0, SIGNAL_UNIT_DBM = 1, SIGNAL_UNIT_DBUV = 2 };
enum conf_signal_display {
  SIGNAL_DISPLAY_TEXT = 0,
  SIGNAL_DISPLAY_GRAPH = 1,
  SIGNAL_DISPLAY_BAR = 2,
};
// What a frequency change does to the signal graph.
enum conf_signal_mode { SIGNAL_MODE_KEEP = 0, SIGNAL_MODE_RESET_GRAPH = 1 };
// What the window title shows while connected (title_tuner_mode; Ctrl with
// 1 to 6 chooses it).
enum conf_title_mode {
  TITLE_MODE_FREQUENCY = 0,  // frequency, level and PI
  TITLE_MODE_PS = 1,
  TITLE_MODE_RT_A = 2,  // radiotext A, then B
  TITLE_MODE_RT_B = 3,
  TITLE_MODE_PTY = 4,
  TITLE_MODE_AF = 5,
};
// What the tuner's event message ("!") does.
enum conf_event_action {
  EVENT_ACTION_NONE = 0,
  EVENT_ACTION_GRAB_FOCUS = 1,
  EVENT_ACTION_SCREENSHOT = 2,
};

struct conf_t {
  struct {
    gint x;
    gint y;
  } window;

  struct {
    gboolean network;
    gchar* serial;
    gchar** host;  // most recent first
    guint16 port;
    gchar* password;  // kept in the credential store, never in the file
  } connection;

  struct {
    gint volume;
    gboolean rfgain;
    gboolean ifgain;
    gint agc;
    gint deemphasis;
  } tuner;

  struct {
    gint initial_freq;
    gboolean utc;
    gboolean auto_connect;
    gboolean fm_10k_steps;
    gboolean mw_10k_steps;
    gboolean disconnect_confirm;
    gboolean auto_reconnect;
    gint event_action;
    gboolean hide_decorations;
    gboolean hide_interference;
    gboolean hide_radiotext;
    gboolean hide_statusbar;
    gboolean restore_position;
    gboolean grab_focus;
    gboolean title_tuner_info;
    gint title_tuner_mode;
    gboolean accessibility;
    gboolean horizontal_af;
    gboolean dark_theme;
    gboolean screen_clipboard;
  } interface;

  struct {
    gdouble offset;
    gint unit;
    gint display;
    gint mode;
    gint height;
    gboolean scroll;
    gboolean grid;
    gboolean avg;
    GdkRGBA color_mono;
    GdkRGBA color_stereo;
    GdkRGBA color_rds;
    GdkRGBA color_mono_dark;
    GdkRGBA color_stereo_dark;
    GdkRGBA color_rds_dark;
  } signal;

  struct {
    gint pty_set;
    gboolean reset;
    gint reset_timeout;
    gint ps_info_error;
    gint ps_data_error;
    gboolean ps_progressive;
    gboolean ps_prog_override;
    gint rt_info_error;
    gint rt_data_error;
    gboolean rt_progressive;
    gboolean rt_prog_override;
  } rds;

  struct {
    gboolean show_alignment;
    gboolean swap_rotator;
    gint count;
    gboolean clear_rds;
    gboolean auto_switch;
    gint ant_start[CONF_ANTENNAS];
    gint ant_stop[CONF_ANTENNAS];
    gint ant_offset[CONF_ANTENNAS];
    gchar** ant_name;
  } antenna;

  struct {
    gint rdsspy_port;
    gboolean rdsspy_auto;
    gboolean rdsspy_run;
    gchar* rdsspy_exec;
    gboolean srcp;
    gint srcp_port;
    gboolean rds_logging;
    gboolean replace_spaces;
    gchar* log_dir;
    gchar* screen_dir;
  } logs;

  // GDK key values; letters as their upper-case key value.
  struct {
    gint tune_up;
    gint tune_down;
    gint tune_fine_up;
    gint tune_fine_down;
    gint tune_jump_up;
    gint tune_jump_down;
    gint tune_back;
    gint tune_reset;
    gint screenshot;
    gint bw_up;
    gint bw_down;
    gint bw_auto;
    gint rotate_cw;
    gint rotate_ccw;
    gint switch_antenna;
    gint rds_ps_mode;
    gint scan_toggle;
    gint scan_prev;
    gint scan_next;
    gint stereo_toggle;
    gint mode_toggle;
  } keyboard;

  gint presets[CONF_PRESETS];  // kHz, keys F1 to F12

  struct {
    gsize count;     // entries in both arrays
    gint* freqs;     // g_malloc'd; whoever replaces it frees the old one
    gint* timeouts;  // seconds, g_malloc'd likewise
    gint default_timeout;
  } scheduler;

  struct {
    gint x;
    gint y;
    gint width;
    gint height;
    gint start;
    gint end;
    gint step;
    gint bw;
    gboolean continuous;
    gboolean relative;
    gboolean peak_hold;
    gboolean mark_tuned;
    gboolean update;
    GList* marks;  // GINT_TO_POINTER kHz, ascending, unique
  } scan;

  struct {
    gint key;  // GDK key value that opens and closes the window; 0 none
  } rds_details;

  // Where the RDS Spy and StationList servers listen (see links.h).
  struct {
    gchar* listen_address;
  } links;
  struct {
    gint key;        // opens and closes the DX log window; 0 none
    gint threshold;  // dB above a scan's noise floor for a station survey peak
    gint timeout;    // seconds the survey waits for one station
    gint width;      // the window's size
    gint height;
  } dxlog;
};

extern conf_t conf;

// Loads the file (null: the default location) and fills every field; never fails.
// With defer_secret the password kept in the key ring, a round trip to another
// process, is left for conf_read_secret(): the window can show first. Without
// it the key ring is waited for here, within its bound.
void conf_init(const gchar* path, bool defer_secret = false);
// Starts reading the kept password that conf_init left for later and returns
// at once; does nothing once it is read or being read. The answer replaces
// conf.connection.password unless that was changed meanwhile.
void conf_read_secret();
// Calls callback(data) on the main loop once the kept password has been read
// or could not be (at once when that is already so).
void conf_secret_when_read(void (*callback)(gpointer), gpointer data);
// Keeps password (the connection dialog's "Keep" after a good login): stores
// it in conf and hands it to the key ring now, not only at the next write.
void conf_keep_password(const gchar* password);
// True while a call to the key ring is under way.
bool conf_secret_busy();
// Runs the main context until no call to the key ring is under way, at most
// ms; returns whether none is. For tests and tools: the program never waits.
bool conf_secret_wait(gint ms);
// The dark theme choice the file (null: the default location) holds, read
// without the toolkit before conf_init: the theme loads before the file's
// dialogs could show. Unreadable files give the default, as conf_init does.
gboolean conf_peek_dark_theme(const gchar* path);
// Stores every value into the key file and saves it; reports failures itself.
void conf_write();

// A string list with defaults; returns a new null-terminated list (g_strfreev).
gchar** conf_read_strings(GKeyFile* keyfile, const gchar* group, const gchar* key,
                          const gchar* const* defaults);
// Puts host at the head of the host history, at most five names kept.
void conf_add_host(const gchar* host);
// Replaces *field with value, taking ownership (null stores "").
void conf_update_string(gchar** field, gchar* value);
// Replaces *field with a copy of value (null stores "").
void conf_update_string_const(gchar** field, const gchar* value);

// Sorted unique integer lists (GList of GINT_TO_POINTER values, ascending).
gint conf_uniq_int_list_cmp(gconstpointer a, gconstpointer b);
void conf_uniq_int_list_add(GList** list, gint value);
void conf_uniq_int_list_toggle(GList** list, gint value);
void conf_uniq_int_list_remove(GList** list, gint value);
void conf_uniq_int_list_clear_range(GList** list, gint low, gint high);
void conf_uniq_int_list_clear(GList** list);

// Credential store seams. Tests give themselves an entry of their own and a
// short wait; the fuzzer turns the store off.
extern bool conf_secret_enabled;          // default true
extern const gchar* conf_secret_program;  // "program" attribute, default "tuvex"
extern gint conf_secret_timeout_ms;       // longest wait for one store call, 2000
// Where the key ring's news goes (the status bar); tests capture it.
extern void (*conf_status_hook)(const char* text);
