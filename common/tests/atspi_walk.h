#pragma once
// Walks this process's accessible tree over the accessibility bus with the
// walker script (python3-pyatspi), while the main loop keeps answering it.

#include <gtk/gtk.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

struct atspi_walk_result {
  int status = -1;     // the walker's exit status: 0 when every control has a name
  std::string output;  // what it printed: the windows, then each control and its name
};

namespace atspi_detail {

inline constexpr char python[] = "/usr/bin/python3";

struct run_t {
  bool done = false;
  int status = -1;
};

inline void on_exit(GPid pid, gint status, gpointer data) {
  auto* run = static_cast<run_t*>(data);
  run->done = true;
  run->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  g_spawn_close_pid(pid);
}

}  // namespace atspi_detail

// The program's accessibility bridge is off in the test world; call before the
// toolkit starts so this process joins the bus.
inline void atspi_join_bus() { g_unsetenv("NO_AT_BRIDGE"); }

// Why a walk cannot run here (no python3-pyatspi, no session bus), or "".
inline std::string atspi_unavailable() {
  using atspi_detail::python;
  if (!getenv("DBUS_SESSION_BUS_ADDRESS")) return "no D-Bus session for the accessibility bus";
  if (!g_file_test(python, G_FILE_TEST_IS_EXECUTABLE)) return "no /usr/bin/python3";
  int status = -1;
  const char* argv[] = {python, "-c", "import pyatspi", nullptr};
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                    nullptr, nullptr, nullptr, &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr))
    return "python3-pyatspi is not installed";
  return "";
}

// Walks every window once one called `window` is on the bus; with showing,
// only controls shown now must have a name.
inline atspi_walk_result atspi_walk(const char* window, bool showing = false) {
  using namespace atspi_detail;
  atspi_walk_result result;
  const char* argv[] = {
      python, SOURCE_DIR "/packaging/a11y-walk.py", g_get_prgname(), "60", "--window",
      window, showing ? "--showing" : nullptr,      nullptr};
  GPid pid;
  int out = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr, &out,
                                nullptr, &error)) {
    result.output = error->message;
    g_error_free(error);
    return result;
  }
  run_t run;
  g_child_watch_add(pid, on_exit, &run);
  // The walker's questions are answered by this loop; its output is read as it comes.
  GIOChannel* channel = g_io_channel_unix_new(out);
  g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
  g_io_channel_set_close_on_unref(channel, TRUE);
  char buffer[4096];
  for (;;) {
    gsize n = 0;
    while (g_io_channel_read_chars(channel, buffer, sizeof(buffer), &n, nullptr) ==
               G_IO_STATUS_NORMAL &&
           n > 0)
      result.output.append(buffer, n);
    if (run.done) break;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  gsize n = 0;
  g_io_channel_set_flags(channel, GIOFlags(0), nullptr);
  while (g_io_channel_read_chars(channel, buffer, sizeof(buffer), &n, nullptr) ==
             G_IO_STATUS_NORMAL &&
         n > 0)
    result.output.append(buffer, n);
  g_io_channel_unref(channel);
  result.status = run.status;
  return result;
}
