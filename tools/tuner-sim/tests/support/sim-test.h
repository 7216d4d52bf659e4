#pragma once
// Helpers for the simulator's tests: a tuner whose output is captured, a
// server running on its own thread, and a line-reading client with timeouts.

#include <glib.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config.h"
#include "server.h"
#include "tuner.h"

// A tuner driven by hand: every line it sends is kept with its target.
struct sim_capture_t {
  struct line_t {
    int client;
    std::string text;
  };
  std::vector<line_t> lines;
  // The texts sent since the last take, then forgets them.
  std::vector<std::string> take();
};
void sim_capture_emit(void* user, int client, sim_line_kind_t kind, std::string_view line);

// Settings that make runs quiet and repeatable: no noise, no RDS errors, seed 1.
sim_config_t sim_test_config();

// A server on a private main context, run by a thread until stopped.
struct sim_test_server_t {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  sim_server_t* server = nullptr;
  std::thread thread;
};
bool sim_test_server_start(sim_test_server_t* t, const sim_config_t& conf, std::string* error);
void sim_test_server_stop(sim_test_server_t* t);

// A client of the line protocol on any file descriptor (socket or pty).
struct sim_test_link_t {
  int fd = -1;
  std::string pending;
  bool eof = false;
};
int sim_test_connect(int port);  // blocking TCP socket to 127.0.0.1, -1 on failure
// Reads exactly n bytes within the time; false on timeout or end of stream.
bool sim_test_read_exact(sim_test_link_t* link, std::string* out, size_t n, int timeout_ms);
bool sim_test_read_line(sim_test_link_t* link, std::string* line, int timeout_ms);
// Reads lines until one satisfies `match` (true) or the time runs out; every
// line read, the matching one included, goes to `seen` when given.
bool sim_test_wait_line(sim_test_link_t* link, const std::function<bool(const std::string&)>& match,
                        int timeout_ms, std::vector<std::string>* seen = nullptr);
bool sim_test_send(sim_test_link_t* link, std::string_view bytes);
// True when the other side closes within the time (lines still read are dropped).
bool sim_test_wait_closed(sim_test_link_t* link, int timeout_ms);
// Greeting, reply with the digest of the password, then the verdict (if
// any) is left to the caller. False when the greeting is not 17 bytes.
bool sim_test_login(sim_test_link_t* link, std::string_view password, std::string* salt = nullptr);
void sim_test_close(sim_test_link_t* link);
