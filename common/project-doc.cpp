#include "project-doc.h"

#include <glib.h>

namespace {

std::string file_uri(const char* path) {
  g_autofree char* uri = g_filename_to_uri(path, nullptr, nullptr);
  return uri ? uri : "";
}

}  // namespace

std::string project_doc_uri_for(const char* configured, const char* program,
                                const char* doc_from_bindir, const char* source_readme) {
  if (configured && *configured) return configured;
  if (program && *program && g_path_is_absolute(program)) {
    g_autofree char* bindir = g_path_get_dirname(program);
    g_autofree char* readme = g_build_filename(bindir, doc_from_bindir, "README.md", nullptr);
    g_autofree char* canonical = g_canonicalize_filename(readme, nullptr);
    if (g_file_test(canonical, G_FILE_TEST_IS_REGULAR)) return file_uri(canonical);
  }
  return source_readme && *source_readme ? file_uri(source_readme) : "";
}

std::string project_doc_uri() {
  // The link follows the program, so a build placed under any prefix, or a
  // package under /usr, leads to its own installed README.
  g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
  return project_doc_uri_for(PROJECT_HOME_URL, program, PROJECT_DOC_FROM_BINDIR,
                             PROJECT_SOURCE_README);
}
