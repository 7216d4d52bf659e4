#pragma once
// The connection dialog under test: a scripted tuner server on loopback,
// open-descriptor counting, and helpers that drive the real dialog widgets.

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conf.h"
#include "support/ui_fixture.h"
#include "tuner-conn.h"
#include "tuner.h"
#include "ui-connect.h"
#include "ui.h"

namespace connect_test {

using Lines = std::vector<std::string>;

inline const char* const kClosed = "Connection has been unexpectedly closed.";

// Open descriptors of this process, each with what it refers to.
inline std::vector<std::string> fd_list() {
  std::vector<std::string> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || atoi(e->d_name) == own) continue;
      char target[256] = "";
      std::string path = std::string("/proc/self/fd/") + e->d_name;
      ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      if (n > 0) target[n] = 0;
      fds.push_back(std::string(e->d_name) + " " + target);
    }
    closedir(d);
  }
  return fds;
}
inline int open_fds() { return static_cast<int>(fd_list().size()); }

// Wakes the loop to look at the clock. Below idle priority: on a loaded
// machine an iteration outlasts the 2 ms, and a timer always due at default
// priority would keep the program's idle callbacks from ever running.
inline gboolean tick(gpointer) { return G_SOURCE_CONTINUE; }

// Runs the main loop until done() or the time is up; returns done(). The
// loop sleeps in the toolkit as the program's does, so an idle callback
// posted by another thread runs at once.
inline bool pump_until(const std::function<bool()>& done, int timeout_ms = 15000) {
  gint64 end = g_get_monotonic_time() + timeout_ms * G_GINT64_CONSTANT(1000);
  guint timer = g_timeout_add_full(G_PRIORITY_LOW, 2, tick, nullptr, nullptr);
  while (!done() && g_get_monotonic_time() < end) gtk_main_iteration_do(TRUE);
  g_source_remove(timer);
  return done();
}

// Like pump_until, but done() must have stayed true for settle_ms on end:
// a connection still in the kernel's hands shows up a moment later.
inline bool pump_until_steady(const std::function<bool()>& done, int settle_ms,
                              int timeout_ms = 15000) {
  gint64 end = g_get_monotonic_time() + timeout_ms * G_GINT64_CONSTANT(1000);
  gint64 since = 0;
  guint timer = g_timeout_add_full(G_PRIORITY_LOW, 2, tick, nullptr, nullptr);
  while (g_get_monotonic_time() < end) {
    gint64 now = g_get_monotonic_time();
    if (!done())
      since = 0;
    else if (!since)
      since = now;
    else if (now - since >= settle_ms * G_GINT64_CONSTANT(1000))
      break;
    gtk_main_iteration_do(TRUE);
  }
  g_source_remove(timer);
  return done();
}

inline void pump_for(int ms) {
  pump_until([] { return false; }, ms);
}

inline std::string sha1_hex(const std::string& data) {
  char* hex = g_compute_checksum_for_data(
      G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(data.data()), data.size());
  std::string result = hex;
  g_free(hex);
  return result;
}

// A tuner server on 127.0.0.1 with the salted SHA-1 login, one client at a
// time, on its own thread. It records every line it receives after the
// login and closes its side when the client does.
class FakeServer {
 public:
  enum Mode {
    kNormal,        // greeting, login, then the tuner's lines
    kSilent,        // accepts and never says a word
    kCloseAtLogin,  // takes the login reply, then closes before the tuner is ready
    kGuest,         // a wrong password is let in as a guest ("a1")
  };

  std::string password = "secret";
  std::atomic<Mode> mode{kNormal};
  std::vector<std::string> before_ready = {"o1"};  // sent after "x", before "OK"
  bool send_ready = true;
  int ready_delay_ms = 0;                  // between before_ready and "OK"
  std::atomic<bool> greeting_held{false};  // the greeting waits for release_greeting

  FakeServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }

  ~FakeServer() { stop(); }

  void start() {
    thread_ = std::thread([this] { run(); });
  }

  // Keeps new clients in the kernel's SYN handling: the queue of
  // connections waiting for accept is filled by one of the server's own,
  // so a client's connect stays pending until release_connects.
  void hold_connects() {
    listen(listener_, 0);
    blocker_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    connect(blocker_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    holding_ = true;
  }
  void release_connects() { holding_ = false; }
  void release_greeting() { greeting_held = false; }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
    if (blocker_ >= 0) close(blocker_);
    blocker_ = -1;
  }

  int port() const { return port_; }
  std::string port_text() const { return std::to_string(port_); }
  int accepted() const { return accepted_; }
  bool idle() const { return accepted_ == closed_; }

  // Lines received after the login, "x" included.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> digests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return digests_;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> holding_{false};
  int blocker_ = -1;  // kept until stop, so that descriptor counts stay put
  bool blocker_accepted_ = false;
  std::atomic<int> accepted_{0};
  std::atomic<int> closed_{0};
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> digests_;

  // Waits for the descriptor to be readable; false when stopping.
  bool readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      int n = poll(&p, 1, 20);
      if (n > 0) return true;
      if (n < 0) return false;
    }
    return false;
  }

  void send_line(int fd, const std::string& line) {
    std::string data = line + "\n";
    (void)!send(fd, data.data(), data.size(), MSG_NOSIGNAL);
  }

  void serve(int fd) {
    const std::string salt = "0123456789abcdefZ";  // 16 bytes of salt, one more
    std::string buffer;
    bool logged_in = false;
    if (mode != kSilent) {
      while (greeting_held && !stop_) g_usleep(2000);
      (void)!send(fd, salt.data(), salt.size(), MSG_NOSIGNAL);
    }
    while (readable(fd)) {
      char data[512];
      ssize_t n = recv(fd, data, sizeof data, 0);
      if (n <= 0) return;  // the client closed
      if (mode == kSilent) continue;
      buffer.append(data, static_cast<size_t>(n));
      if (!logged_in) {
        if (buffer.size() < 41) continue;
        std::string digest = buffer.substr(0, 40);
        buffer.erase(0, 41);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          digests_.push_back(digest);
        }
        if (digest != sha1_hex(salt.substr(0, 16) + password)) {
          if (mode != kGuest) {
            send_line(fd, "a0");
            return;
          }
          send_line(fd, "a1");
        }
        if (mode == kCloseAtLogin) return;
        logged_in = true;
      }
      size_t end;
      while ((end = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.push_back(line);
        }
        if (line == "x") {
          for (const std::string& l : before_ready) send_line(fd, l);
          if (ready_delay_ms) g_usleep(ready_delay_ms * 1000);
          if (send_ready) send_line(fd, "OK");
        } else if (line == "X") {
          return;
        }
      }
    }
  }

  void run() {
    while (!stop_) {
      if (holding_) {
        g_usleep(5000);
        continue;
      }
      if (!readable(listener_)) break;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (blocker_ >= 0 && !blocker_accepted_) {  // the server's own placeholder
        blocker_accepted_ = true;
        close(fd);
        continue;
      }
      accepted_++;
      serve(fd);
      close(fd);
      closed_++;
    }
  }
};

// Records every text the dialog's status line shows, and runs an action the
// first time a given text appears.
class StatusLog {
 public:
  void attach() {
    const connection_dialog_t* d = connection_dialog_widgets();
    ASSERT_NE(nullptr, d);
    g_signal_connect(d->l_status, "notify::label", G_CALLBACK(changed), this);
  }
  // The action runs from an idle of high priority: before any result the
  // worker has already posted, and outside the dialog's own code.
  void on(const std::string& text, std::function<void()> action) {
    actions_.emplace_back(text, std::move(action));
  }
  std::vector<std::string> texts;

 private:
  std::vector<std::pair<std::string, std::function<void()>>> actions_;
  std::vector<std::function<void()>> due_;

  static gboolean fire(gpointer data) {
    auto* log = static_cast<StatusLog*>(data);
    std::vector<std::function<void()>> due;
    due.swap(log->due_);
    for (auto& action : due) action();
    return G_SOURCE_REMOVE;
  }
  static void changed(GObject* label, GParamSpec*, gpointer data) {
    auto* log = static_cast<StatusLog*>(data);
    std::string text = gtk_label_get_text(GTK_LABEL(label));
    if (!log->texts.empty() && log->texts.back() == text) return;  // nothing changed on screen
    log->texts.push_back(text);
    for (auto& [trigger, action] : log->actions_) {
      if (trigger != text || !action) continue;
      log->due_.push_back(std::move(action));
      action = nullptr;
      g_idle_add_full(G_PRIORITY_HIGH, fire, log, nullptr);
    }
  }
};

inline const connection_dialog_t* dialog() { return connection_dialog_widgets(); }

inline std::string status() {
  const connection_dialog_t* d = dialog();
  if (!d || !gtk_widget_get_visible(d->l_status)) return "";
  return gtk_label_get_text(GTK_LABEL(d->l_status));
}

// Every control the lock covers is usable again and the spinner is gone.
inline bool unlocked() {
  const connection_dialog_t* d = dialog();
  if (!d) return false;
  for (GtkWidget* w : {d->r_serial, d->c_serial, d->r_tcp, d->e_host, d->e_port, d->e_password,
                       d->c_password, d->b_connect})
    if (!gtk_widget_get_sensitive(w)) return false;
  return !gtk_widget_get_visible(d->spinner);
}

inline void set_network(const std::string& host, const std::string& port,
                        const std::string& password) {
  const connection_dialog_t* d = dialog();
  gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(d->e_host))), host.c_str());
  gtk_entry_set_text(GTK_ENTRY(d->e_port), port.c_str());
  gtk_entry_set_text(GTK_ENTRY(d->e_password), password.c_str());
}

inline void press_ok() { gtk_button_clicked(GTK_BUTTON(dialog()->b_connect)); }

inline void send_key(GtkWidget* widget, guint keyval) {
  GdkEvent* event = ui_test_key_event(widget, GDK_KEY_PRESS, keyval);
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

// Top-level windows other than the main window that are shown.
inline int other_windows(GtkWidget* main_window) {
  int count = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* window = static_cast<GtkWidget*>(l->data);
    if (window != main_window && gtk_widget_get_visible(window) &&
        gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_TOPLEVEL)
      count++;
  }
  g_list_free(all);
  return count;
}

// The main window with the dialog's settings back at their defaults, short
// waits, and checks of what an attempt leaves behind.
class ConnectFixture : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!have_window) return;
    tuner_thread_serial_delay_us = 20000;
    conn_greeting_timeout_ms = 300;
    connection_disconnect_wait_ms = 100;
    conf.interface.auto_reconnect = FALSE;
    conf.interface.disconnect_confirm = FALSE;
    conf.interface.dark_theme = FALSE;
    conf.interface.initial_freq = 87500;
    conf.connection.network = TRUE;
    conf_update_string_const(&conf.connection.serial, "COM3");
    conf_update_string_const(&conf.connection.password, "");
    pump_until([] { return !tuner.thread; });
    pump_for(150);
  }

  void TearDown() override {
    if (!have_window) return;
    if (dialog()) gtk_widget_destroy(dialog()->dialog);
    if (tuner.thread) tuner_thread_cancel(tuner.thread);
    EXPECT_TRUE(pump_until([] { return tuner.thread == nullptr; })) << "the link stays open";
    UiTest::TearDown();
  }

  // The other side has nothing open with this process.
  virtual bool peer_idle() { return true; }

  // Waits until nothing of an earlier attempt is left.
  void settle() {
    pump_until([this] { return !tuner.thread && peer_idle(); });
    pump_for(150);
  }

  // Opens the dialog as the user does, with the toggle.
  void open_dialog() {
    gtk_button_clicked(GTK_BUTTON(ui.b_connection));
    ASSERT_NE(nullptr, dialog());
    log.attach();
  }

  bool connected() const {
    return tuner.thread && !dialog() &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui.b_connection));
  }

  bool seen(const std::string& text) const {
    return std::find(log.texts.begin(), log.texts.end(), text) != log.texts.end();
  }

  void disconnect_with_toggle() {
    gtk_button_clicked(GTK_BUTTON(ui.b_connection));
    ASSERT_TRUE(pump_until([] { return tuner.thread == nullptr; }));
  }

  // Everything of the attempt is gone: no link, the other side has seen the
  // client close, and no descriptor more is open than in fds.
  void expect_nothing_left_open() {
    EXPECT_TRUE(pump_until_steady(
        [this] { return !tuner.thread && peer_idle() && open_fds() <= fds; }, 300))
        << "the link stays open";
    std::vector<std::string> now = fd_list();
    EXPECT_EQ(fds, static_cast<int>(now.size())) << [&] {
      std::string all = "open:";
      for (const std::string& fd : now) all += "\n  " + fd;
      return all;
    }();
  }

  StatusLog log;
  int fds = 0;
};

}  // namespace connect_test
