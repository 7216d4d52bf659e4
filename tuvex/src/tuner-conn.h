#pragma once
// Opening a link to the tuner: a serial terminal directly on the main loop, or
// a tuner server over TCP through a worker thread that resolves the host,
// connects, takes the server's greeting and answers it with the salted SHA-1
// login. The open descriptor is what tuner_thread_new takes as its handle.

#include <glib.h>

#include <atomic>
#include <cstdint>

// ---- Serial ----

// Opens a serial device exclusively, 115200 baud 8N1 raw. A name that is not
// an absolute path is taken below /dev ("ttyUSB0", "serial/by-id/..."). Returns
// 0 and stores the descriptor in *handle, or a failure code below (nothing is
// left open) with the system's error number in *error when it is given.
int tuner_open_serial(const char* port, int64_t* handle, int* error = nullptr);
// Why a port could not be used, for the line below the message: the device,
// the system's words, and what the user can do about it (g_free).
gchar* tuner_open_serial_reason(const char* port, int error);

enum {
  TUNER_OPEN_SERIAL_OK = 0,
  TUNER_OPEN_SERIAL_OPEN = -1,   // "Unable to open the serial port."
  TUNER_OPEN_SERIAL_READ = -2,   // "Unable to read serial port parameters."
  TUNER_OPEN_SERIAL_WRITE = -3,  // "Unable to set serial port parameters."
};
// The message for a failure code of tuner_open_serial; null for 0 or unknown.
const char* tuner_open_serial_message(int code);

// ---- Network ----

// Progress steps (state while the worker runs) and result codes (state when
// it has ended).
enum {
  CONN_CONNECTED = 0,  // logged in: sock is the open link
  CONN_RESOLVING = 1,
  CONN_CONNECTING = 2,
  CONN_AUTHENTICATING = 3,
  CONN_ERR_RESOLVE = -1,  // "Unable to resolve the hostname."
  CONN_ERR_CONNECT = -2,  // "Unable to connect to a server."
  CONN_ERR_AUTH = -3,     // "Authentication error."
  CONN_ERR_WRITE = -4,    // "Socket write error."
};

// One network connection request. The strings and callbacks are fixed before
// the worker starts; canceled, sock and state are shared with it.
struct conn_t {
  gchar* host_text;
  gchar* port_text;           // the resolver's service name
  gchar* password_text;       // may be empty
  std::atomic<int> canceled;  // set by the main loop when the request is abandoned
  std::atomic<int> sock;      // the connected socket; valid when state is 0
  std::atomic<int> state;     // progress step or result code
  std::atomic<int> error;     // the system's error number of a failed connect, or 0

  // Main-loop callbacks, each given the request through g_idle_add.
  // progress_callback: each time state becomes 1, 2 or 3 (may be null).
  // result_callback: exactly once, the last thing the worker does; it owns the
  // request from then on and frees it with conn_free. When it is null the
  // worker drops the request itself as an abandoned one.
  GSourceFunc progress_callback;
  GSourceFunc result_callback;
};

// Copies the three strings (null password: empty); canceled 0, sock -1.
conn_t* conn_new(const char* host, const char* port, const char* password);
// Frees the strings and the record. The socket is left alone: on success it
// belongs to whoever took it.
void conn_free(conn_t* conn);

// Body of the worker thread "open_socket"; returns null.
gpointer tuner_open_socket(gpointer conn);
// Starts tuner_open_socket on a detached thread named "open_socket".
void conn_start(conn_t* conn);

// Abandons a request: the worker finishes on its own, closes its socket when
// it sees the flag, and still posts the result. Forget the pointer after.
void conn_cancel(conn_t* conn);
// For the result callback: when the request was abandoned, closes a
// connected socket, frees the request and returns true (show nothing);
// otherwise returns false and leaves everything as it is.
bool conn_release_if_abandoned(conn_t* conn);

// The message for a result code; null for 0, progress steps and unknown codes.
const char* conn_message(int state);
// The line below the message of a finished request: host:port and the
// system's words for a failed connect; null when there is nothing to add.
gchar* conn_reason(const conn_t* conn);
// The progress text for a step ("Resolving hostname..."); null for others.
const char* conn_progress_message(int state);

// The login reply for a 16-byte salt: 40 lower-case hex digits of SHA-1
// (salt, then the password's bytes) and a line feed, written into reply.
inline constexpr size_t CONN_SALT_LENGTH = 16;
inline constexpr size_t CONN_GREETING_LENGTH = 17;
inline constexpr size_t CONN_REPLY_LENGTH = 41;
void conn_login_reply(const unsigned char salt[CONN_SALT_LENGTH], const char* password,
                      char reply[CONN_REPLY_LENGTH]);

// The longest wait for the whole greeting, in ms (5000; tests shorten it).
extern std::atomic<int> conn_greeting_timeout_ms;
