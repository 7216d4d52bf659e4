// conf_init on arbitrary file bytes. Whatever is read must save, and once a
// save has settled the file (GLib tidies some odd lines on its first pass),
// reading and saving it again must give the same file. The keyring stays out.

#include "conf.h"
#include "ui.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdlib>
#include <string>

static void quiet(GtkMessageType, const char*, const char*) {}

static std::string slurp(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "<unreadable>";
  std::string out(text, length);
  g_free(text);
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const char* base = g_file_test("/dev/shm", G_FILE_TEST_IS_DIR) ? "/dev/shm" : g_get_tmp_dir();
    gchar* tmpl = g_build_filename(base, "fuzz-conf-XXXXXX", nullptr);
    std::string d = g_mkdtemp(tmpl) ? tmpl : "";
    g_free(tmpl);
    if (d.empty()) abort();
    conf_secret_enabled = false;
    ui_dialog_hook = quiet;
    return d;
  }();
  const std::string path = dir + "/tuvex.conf";
  g_unlink((path + ".bak").c_str());
  if (!g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(data), (gssize)size,
                           nullptr))
    abort();

  conf_init(path.c_str());
  conf_write();
  conf_init(path.c_str());
  conf_write();
  std::string settled = slurp(path);

  conf_init(path.c_str());
  conf_write();
  if (slurp(path) != settled) abort();
  return 0;
}
