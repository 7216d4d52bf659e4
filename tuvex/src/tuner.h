#pragma once
// The tuner: the one record of tuner state, the reader thread that owns an
// open link, the line parser that turns the tuner's lines into values for the
// main loop, and the writer every command goes through.

#include <glib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

struct librds_t;

enum { TUNER_THREAD_SERIAL = 0, TUNER_THREAD_SOCKET = 1 };

// tuner.mode, the band the tuner reports (M0, M1).
enum tuner_mode { TUNER_MODE_FM = 0, TUNER_MODE_AM = 1 };

// Where parsed values go. The reader thread posts them through its
// hand-over (below); tuner_sink_idle posts each as an idle callback of its
// own; tests, the fuzzer and the benchmark put their own sink in its place.
struct tuner_sink_t {
  void (*post)(void* ctx, GSourceFunc handler, gpointer data);
  void* ctx;
};
extern const tuner_sink_t tuner_sink_idle;

// The handlers the parser posts, one per message. The parser sits below the
// tuner record, so it reaches the handlers only through this table, which
// tuner-callbacks.cpp fills with its tuner_* functions.
struct tuner_handlers_t {
  GSourceFunc freq;
  GSourceFunc signal;
  GSourceFunc cci;
  GSourceFunc aci;
  GSourceFunc pi;
  GSourceFunc rds_new;
  GSourceFunc rds_legacy;
  GSourceFunc scan;
  GSourceFunc pilot;
  GSourceFunc volume;
  GSourceFunc agc;
  GSourceFunc deemphasis;
  GSourceFunc squelch;
  GSourceFunc daa;
  GSourceFunc sampling_interval;
  GSourceFunc antenna;
  GSourceFunc gain;
  GSourceFunc mode;
  GSourceFunc filter;
  GSourceFunc rotator;
  GSourceFunc online;
  GSourceFunc online_guests;
  GSourceFunc ready;
  GSourceFunc unauthorized;
  GSourceFunc event;
  GSourceFunc disconnect;
};
extern const tuner_handlers_t tuner_handlers;

// The hand-over of a reader thread to the main loop: one queue, run in order
// by an idle callback of priority 100 that gives way to drawing and input
// after a few milliseconds. When more than TUNER_HANDOVER_MAX values wait,
// the reader stops reading until the main loop has caught up, so the link's
// own flow control slows the sender instead of memory growing.
inline constexpr size_t TUNER_HANDOVER_MAX = 4096;
struct tuner_handover_t;
// Runs one value on the main loop; the default calls handler(data).
using tuner_run_fn = void (*)(GSourceFunc handler, gpointer data);

// One open link. handle, type and the private part are fixed before the
// thread starts; canceled is the only field written while it runs.
struct tuner_thread_t {
  int64_t handle;  // file descriptor of the terminal or the socket
  int type;        // TUNER_THREAD_SERIAL or TUNER_THREAD_SOCKET
  std::atomic<int> canceled;

  // Private to tuner.cpp.
  tuner_sink_t sink;
  tuner_handover_t* handover;  // null with a sink of the caller's
  int64_t serial_delay_us;
  std::mutex write_lock;  // held for each command and for the close
  bool closed;            // the descriptor is gone; writes are refused
  bool stalled;           // a write found no room for too long; writes are refused
};

// How long a command waits for room on a link the tuner has stopped reading
// before the link is given up.
constexpr int TUNER_WRITE_STALL_MS = 3000;

// One signal report, allocated by the reader thread, freed by tuner_signal.
struct tuner_signal_t {
  float value;
  int flags;  // bit 0: stereo, bit 1: forced mono
};

// How long a serial link waits before it sends "x": the tuner may restart
// when the port opens. Read when a thread is created; tests shorten it.
extern std::atomic<int64_t> tuner_thread_serial_delay_us;

// Starts a detached reader thread named "tuner" on an open link; its values
// go through the hand-over and run as run(handler, data) (null: the handler).
tuner_thread_t* tuner_thread_new(int type, int64_t handle, tuner_run_fn run = nullptr);
// The same with a sink of the caller's instead of the hand-over.
tuner_thread_t* tuner_thread_new_with_sink(int type, int64_t handle, const tuner_sink_t* sink);
// Values posted by the thread that the main loop has not run yet.
size_t tuner_thread_waiting(const tuner_thread_t* thread);
// Asks the thread to close the link and end; it posts tuner_disconnect.
void tuner_thread_cancel(tuner_thread_t* thread);
// Releases a thread object whose thread has ended (tuner_disconnect does).
void tuner_thread_free(tuner_thread_t* thread);

// Sends one command line (a line feed is appended). Without a link
// (thread null) nothing is sent and nothing is logged.
void tuner_write(tuner_thread_t* thread, const char* command);
// Sends length bytes on a socket; on a send error shuts the socket down in
// both directions. Returns 1 on success, 0 on failure.
int tuner_write_socket(int socket, const char* data, size_t length);

// Parses one line (without its line feed) and posts its values to sink in
// order. Returns true when the line ends the connection ("X", "a0").
bool tuner_parse_line(const char* line, const tuner_sink_t* sink);

// The reader's line assembly. A line longer than TUNER_LINE_MAX bytes is cut:
// further bytes up to the line feed overwrite its last position, which the
// terminating zero then takes, so the line is its first TUNER_LINE_MAX bytes.
// Carriage returns stay part of the line.
inline constexpr size_t TUNER_LINE_MAX = 9999;
struct tuner_lines_t {
  size_t pos = 0;
  char line[TUNER_LINE_MAX + 1];
};
// Splits bytes into lines and parses each completed one. Stops and returns
// false after a line that ends the connection, or when canceled (checked
// after every byte; may be null) is set; otherwise returns true.
bool tuner_lines_feed(tuner_lines_t* lines, const char* data, size_t size, const tuner_sink_t* sink,
                      const std::atomic<int>* canceled);

// The record of tuner state; see the handlers in tuner-callbacks.h.
struct tuner_t {
  int mode = TUNER_MODE_FM;  // as the tuner reports it
  int freq = 0;              // kHz, as reported, including the antenna's offset
  int prev_freq = 0;
  int prev_antenna = 0;
  int sampling_interval = 0;  // ms; 0 = not reported
  float signal = std::numeric_limits<float>::quiet_NaN();
  float signal_max = std::numeric_limits<float>::quiet_NaN();
  double signal_sum = 0;
  int signal_samples = 0;
  int stereo = 0;
  int cci = -1;  // percent; -1 = unknown
  int aci = -1;
  librds_t* rds = nullptr;
  int rds_countdown = 0;  // signal reports until RDS counts as lost
  int64_t pi_time = 0;    // g_get_real_time of the last accepted PI
  int pi = -1;
  int pi_err = 0x7FFFFFFF;
  int daa = 0;
  int volume = 0;
  int agc = 0;
  int deemphasis = 0;
  int antenna = 0;  // index into offset; may be out of range, see tuner_get_offset
  int rfgain = 0;
  int ifgain = 0;
  int filter = -1;
  int squelch = 0;
  int rotator = 0;
  int rotator_waiting = 0;
  int forced_mono = 0;
  int ready = 0;
  int freq_valid = 0;
  int guest = 0;
  int online = 0;
  int online_guests = 0;
  int push_settings = 1;
  tuner_thread_t* thread = nullptr;  // null = disconnected
  int64_t set_time_filter = 0;       // ms of wall-clock time of the last local command
  int64_t set_time_deemphasis = 0;
  int64_t set_time_agc = 0;
  int64_t set_time_antenna = 0;
  int64_t set_time_volume = 0;
  int64_t set_time_squelch = 0;
  int64_t set_time_gain = 0;
  int64_t set_time_daa = 0;
  int64_t set_time_rotator = 0;
  int64_t set_time_pilot = 0;
  int offset[5] = {0, 0, 0, 0, 0};  // kHz per antenna
};
extern tuner_t tuner;

// The frequency as the user sees it: freq minus the current antenna's offset.
int tuner_get_freq();
// offset[antenna], or 0 for an antenna number outside 0 to 4.
int tuner_get_offset();
void tuner_set_offset(int index, int offset);

void tuner_clear_signal();
void tuner_clear_rds();
void tuner_clear_all();

// Creates the RDS decoder, configures it and registers its callbacks.
void tuner_rds_init();
// Copies the PS and RadioText correction settings into the decoder.
void tuner_rds_configure();
