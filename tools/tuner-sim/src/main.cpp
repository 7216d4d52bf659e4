// tuner-sim: a simulated tuner and tuner server.

#include <glib-unix.h>
#include <glib.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>

#include "logging.h"
#include "options.h"
#include "replay.h"
#include "server.h"
#include "stations.h"

namespace {

// The source stays installed after the loop is told to quit, because main removes it by its id
// later and GLib complains about an id that is already gone.
gboolean on_quit(void* loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

gboolean on_event(void* server) {
  sim_server_event(static_cast<sim_server_t*>(server));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  // Text in the terminal's character set; numbers stay in the C locale.
  setlocale(LC_CTYPE, "");
  // Writing to a connection the peer has closed would otherwise kill the process; now the write
  // fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  // Read first, to be compared once the parent-death signal is set up.
  pid_t parent = getppid();
  sim_config_t conf;
  std::string error;
  if (!sim_options_parse(argc, argv, &conf, &error)) {
    fprintf(stderr, "tuner-sim: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (conf.show_version) {
    printf("tuner-sim %s\n", PROJECT_VERSION);
    return 0;
  }
  sim_log_level = conf.verbose;
  if (conf.stop_with_parent) {
    // SIGTERM when the parent ends; it may have ended already.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The signal comes only for a parent that ends after the prctl call. If it ended earlier, this
    // process already has another parent and the ids differ.
    if (getppid() != parent) return 0;
  }

  std::vector<sim_station_t> stations = sim_stations_builtin();
  if (!conf.station_file.empty() &&
      !sim_stations_load(conf.station_file.c_str(), &stations, &error)) {
    // Bad options and unreadable input files end with status 2, a server that cannot start with
    // status 1.
    fprintf(stderr, "tuner-sim: %s\n", error.c_str());
    return 2;
  }

  if (!conf.replay_file.empty()) {
    std::vector<std::string> diagnostics;
    bool ok = sim_replay_load(conf.replay_file.c_str(), &conf.replay, &diagnostics, &error);
    // Diagnostics are printed even when the recording loads.
    for (const std::string& d : diagnostics) fprintf(stderr, "tuner-sim: %s\n", d.c_str());
    if (!ok) {
      fprintf(stderr, "tuner-sim: %s\n", error.c_str());
      return 2;
    }
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  sim_server_t* server = sim_server_new(&conf, std::move(stations), nullptr, &error);
  if (!server) {
    fprintf(stderr, "tuner-sim: %s\n", error.c_str());
    g_main_loop_unref(loop);
    return 1;
  }
  if (!sim_server_pty(server).empty()) printf("%s\n", sim_server_pty(server).c_str());
  if (!sim_server_address(server).empty())
    printf("listening on %s\n", sim_server_address(server).c_str());
  // Standard output is block-buffered on a pipe, so without the flush a program waiting for the
  // address, such as the port picked for --port 0, would wait on.
  fflush(stdout);

  // GLib runs these callbacks from the main loop and not inside a signal handler, so they may call
  // ordinary functions.
  guint sources[] = {
      g_unix_signal_add(SIGINT, on_quit, loop), g_unix_signal_add(SIGTERM, on_quit, loop),
      g_unix_signal_add(SIGHUP, on_quit, loop), g_unix_signal_add(SIGUSR1, on_event, server)};
  g_main_loop_run(loop);
  // The sources go before the server and the loop, since their callbacks hold pointers to both.
  for (guint id : sources) g_source_remove(id);
  sim_server_free(server);
  g_main_loop_unref(loop);
  return 0;
}
