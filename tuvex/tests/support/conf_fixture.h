#pragma once
// Helpers shared by the configuration tests: a scratch directory, file
// access and the messages the user would have seen.

#include "conf.h"
#include "ui.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// Table cases print as their name rather than as raw bytes.
#define CONF_CASE_NAME(T) \
  [[maybe_unused]] inline void PrintTo(const T& c, std::ostream* os) { *os << c.name; }

struct conf_message {
  GtkMessageType type;
  std::string title;
  std::string text;
};

inline std::vector<conf_message> conf_messages;

inline void conf_capture(GtkMessageType type, const char* title, const char* text) {
  conf_messages.push_back({type, title ? title : "", text ? text : ""});
}

// What went to the status bar.
inline std::vector<std::string> conf_statuses;

inline void conf_status_capture(const char* text) { conf_statuses.emplace_back(text ? text : ""); }

// Messages of one type only (the start-up notice is of no interest to most tests).
inline std::vector<conf_message> conf_messages_of(GtkMessageType type) {
  std::vector<conf_message> out;
  for (const auto& m : conf_messages)
    if (m.type == type) out.push_back(m);
  return out;
}

// The key ring switched on with a bound for its calls, and its dialogs and
// status messages captured; conf_key_ring_done lets go of the capture.
inline void conf_key_ring_start(gint timeout_ms) {
  conf_secret_enabled = true;
  conf_secret_timeout_ms = timeout_ms;
  ui_report_connect();
  ui_dialog_hook = conf_capture;
  conf_status_hook = conf_status_capture;
  conf_messages.clear();
  conf_statuses.clear();
}

inline void conf_key_ring_done() {
  ui_dialog_hook = nullptr;
  conf_status_hook = nullptr;
}

class scratch_dir {
 public:
  scratch_dir() {
    gchar* tmpl = g_build_filename(g_get_tmp_dir(), "tuvex-conf-XXXXXX", nullptr);
    path_ = g_mkdtemp(tmpl) ? tmpl : "";
    g_free(tmpl);
  }
  ~scratch_dir() {
    if (path_.empty()) return;
    // Undo any read-only modes a test left so everything can go.
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat* st, int type, FTW*) {
          if (type == FTW_D || type == FTW_DP || type == FTW_DNR) chmod(p, 0700);
          return 0;
        },
        16, FTW_PHYS);
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const char* name) const { return path_ + "/" + name; }

  // Names in the directory, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    GDir* dir = g_dir_open(path_.c_str(), 0, nullptr);
    if (!dir) return names;
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "<unreadable>";
  std::string out(text, length);
  g_free(text);
  return out;
}

inline void write_file(const std::string& path, const std::string& text) {
  g_file_set_contents(path.c_str(), text.data(), (gssize)text.size(), nullptr);
}

inline std::string data_file(const char* name) {
  return read_file(std::string(TEST_DATA_DIR) + "/conf/" + name);
}

// The value text of one key in a key file text, or "<absent>".
inline std::string key_value(const std::string& text, const char* group, const char* key) {
  GKeyFile* file = g_key_file_new();
  std::string out = "<unparsable>";
  if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar* value = g_key_file_get_value(file, group, key, nullptr);
    out = value ? value : "<absent>";
    g_free(value);
  }
  g_key_file_free(file);
  return out;
}

// The real program with the configuration file, on the given session bus and
// display, sent SIGTERM after_ms later. Returns the seconds it took to end,
// or -1 when it was still running 10 s later (it is killed then); *status
// is its wait status.
inline double conf_run_until_terminated(const std::string& file, const char* bus,
                                        const std::string& display, int after_ms, int* status) {
  const char program[] = BUILD_DIR "/tuvex/tuvex";
  std::string config = file + ".config-home";
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, "DBUS_SESSION_BUS_ADDRESS", bus, TRUE);
  envp = g_environ_setenv(envp, "XDG_CONFIG_HOME", config.c_str(), TRUE);
  envp = g_environ_setenv(envp, "NO_AT_BRIDGE", "1", TRUE);
  envp = g_environ_setenv(envp, "DISPLAY", display.c_str(), TRUE);
  const char* argv[] = {program, "-c", file.c_str(), nullptr};
  GPid pid = -1;
  bool started =
      g_spawn_async(nullptr, const_cast<char**>(argv), envp,
                    (GSpawnFlags)(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                  G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &pid, nullptr);
  g_strfreev(envp);
  *status = -1;
  if (!started) return -1;
  g_usleep((gulong)after_ms * 1000);
  gint64 start = g_get_monotonic_time();
  kill(pid, SIGTERM);
  pid_t done = 0;
  double seconds = 0;
  while ((done = waitpid(pid, status, WNOHANG)) == 0 &&
         (seconds = (double)(g_get_monotonic_time() - start) / G_USEC_PER_SEC) < 10.0)
    g_usleep(20000);
  if (done == pid) return seconds;
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return -1;
}
