// conf_init on arbitrary file bytes. Whatever is read must save, and once a
// save has settled the file (GLib tidies some odd lines on its first pass),
// reading and saving it again must give the same file. Carriage returns are
// left out of the comparison: GLib drops one from a line end on every load,
// also in values it only passes through. The keyring stays out.

#include "conf.h"
#include "ui.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdlib>
#include <string>

static void quiet(GtkMessageType, const char*, const char*) {}

static std::string scratch;

static void remove_scratch() {
  for (const char* name : {"tuvex.conf", "tuvex.conf.bak"})
    g_unlink((scratch + "/" + name).c_str());
  g_rmdir(scratch.c_str());
}

static std::string slurp(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "<unreadable>";
  std::string out;
  for (gsize i = 0; i < length; i++)
    if (text[i] != '\r') out += text[i];
  g_free(text);
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const char* base = g_file_test("/dev/shm", G_FILE_TEST_IS_DIR) ? "/dev/shm" : g_get_tmp_dir();
    gchar* tmpl = g_build_filename(base, "fuzz-conf-XXXXXX", nullptr);
    scratch = g_mkdtemp(tmpl) ? tmpl : "";
    g_free(tmpl);
    if (scratch.empty()) abort();
    atexit(remove_scratch);
    conf_secret_enabled = false;
    ui_report_connect();
    ui_dialog_hook = quiet;
    return scratch;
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
