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

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ui_fixture.h"
#include "ui-connect.h"

namespace connect_test {

// Open descriptors of this process.
inline int open_fds() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') count++;
    closedir(d);
    count--;  // the directory's own descriptor
  }
  return count;
}

inline gboolean tick(gpointer) { return G_SOURCE_CONTINUE; }

// Runs the main loop until done() or the time is up; returns done(). The
// loop sleeps in the toolkit as the program's does, so an idle callback
// posted by another thread runs at once.
inline bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  gint64 end = g_get_monotonic_time() + timeout_ms * G_GINT64_CONSTANT(1000);
  guint timer = g_timeout_add(2, tick, nullptr);
  while (!done() && g_get_monotonic_time() < end) gtk_main_iteration_do(TRUE);
  g_source_remove(timer);
  return done();
}

inline void pump_for(int ms) {
  pump_until([] { return false; }, ms);
}

inline std::string sha1_hex(const std::string& data) {
  char* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA1,
                                          reinterpret_cast<const guchar*>(data.data()), data.size());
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
    kNormal,       // greeting, login, then the tuner's lines
    kSilent,       // accepts and never says a word
    kCloseAtLogin, // takes the login reply, then closes before the tuner is ready
  };

  std::string password = "secret";
  std::atomic<Mode> mode{kNormal};
  std::vector<std::string> before_ready = {"o1"};  // sent after "x", before "OK"
  bool send_ready = true;
  int greeting_delay_ms = 0;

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

  void start() { thread_ = std::thread([this] { run(); }); }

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
      g_usleep(static_cast<gulong>(greeting_delay_ms) * 1000);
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
          send_line(fd, "a0");
          return;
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

// Records every text the dialog's status line shows.
class StatusLog {
 public:
  void attach() {
    const connection_dialog_t* d = connection_dialog_widgets();
    ASSERT_NE(nullptr, d);
    g_signal_connect(d->l_status, "notify::label", G_CALLBACK(changed), this);
  }
  std::vector<std::string> texts;
  // When set, called (from an idle of high priority) the first time a text
  // equal to trigger is shown.
  std::string trigger;
  std::function<void()> on_trigger;

 private:
  static gboolean fire(gpointer data) {
    auto* log = static_cast<StatusLog*>(data);
    if (log->on_trigger) log->on_trigger();
    log->on_trigger = nullptr;
    return G_SOURCE_REMOVE;
  }
  static void changed(GObject* label, GParamSpec*, gpointer data) {
    auto* log = static_cast<StatusLog*>(data);
    std::string text = gtk_label_get_text(GTK_LABEL(label));
    if (!log->texts.empty() && log->texts.back() == text) return;  // nothing changed on screen
    log->texts.push_back(text);
    // Before any result the worker has already posted.
    if (log->on_trigger && log->texts.back() == log->trigger)
      g_idle_add_full(G_PRIORITY_HIGH, fire, log, nullptr);
  }
};

inline const connection_dialog_t* dialog() { return connection_dialog_widgets(); }

inline std::string status() {
  const connection_dialog_t* d = dialog();
  if (!d || !gtk_widget_get_visible(d->l_status)) return "";
  return gtk_label_get_text(GTK_LABEL(d->l_status));
}

inline bool unlocked() {
  const connection_dialog_t* d = dialog();
  return d && gtk_widget_get_sensitive(d->b_connect) && gtk_widget_get_sensitive(d->e_host) &&
         gtk_widget_get_sensitive(d->c_serial) && gtk_widget_get_sensitive(d->r_tcp) &&
         !gtk_widget_get_visible(d->spinner);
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
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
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

}  // namespace connect_test
