#pragma once
// Screenshots of the program's windows for people to look at
// (scripts/screenshots.sh): the theme asked for, a serial tuner to connect
// to, the main loop run for a while, and the window saved as PNG.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

// Whether TUVEX_SCREENSHOT_THEME asks for the dark theme.
inline bool screenshot_dark() {
  const char* theme = getenv("TUVEX_SCREENSHOT_THEME");
  return theme && std::string(theme) == "dark";
}

// Pumps the main loop for ms of real time, or until done() holds.
template <typename F>
bool run_for(int ms, F done) {
  gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) {
    if (done()) return true;
    gtk_main_iteration_do(FALSE);
    g_usleep(2000);
  }
  return done();
}

// Opens a serial tuner as the connect flow does (raw, 8 bits, 115200 baud);
// -1 when it does not open.
inline int screenshot_open_serial(const char* device) {
  int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// Lays the window out; its allocated width and height.
inline std::pair<int, int> screenshot_size(GtkWidget* window) {
  gtk_container_check_resize(GTK_CONTAINER(window));
  return {gtk_widget_get_allocated_width(window), gtk_widget_get_allocated_height(window)};
}

struct screenshot_t {
  cairo_status_t status = CAIRO_STATUS_SUCCESS;  // of writing the PNG
  std::string path;
  size_t colours = 0;  // told apart on every other pixel of every other row
};

// The window drawn off screen at the size given and saved as
// <TUVEX_SCREENSHOT_DIR or default_dir>/<name>-<light|dark>.png.
inline screenshot_t screenshot_save(GtkWidget* window, int width, int height,
                                    const char* default_dir, const std::string& name) {
  screenshot_t shot;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  const char* dir = getenv("TUVEX_SCREENSHOT_DIR");
  shot.path = std::string(dir ? dir : default_dir) + "/" + name + "-" +
              (screenshot_dark() ? "dark" : "light") + ".png";
  shot.status = cairo_surface_write_to_png(surface, shot.path.c_str());

  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::set<uint32_t> colours;
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2)
      colours.insert(*reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x));
  shot.colours = colours.size();
  cairo_surface_destroy(surface);
  return shot;
}
