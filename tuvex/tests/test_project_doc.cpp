// The About dialogs' link: a configured address, else the README installed
// beside the running program, else the source tree's.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

#include "project-doc.h"

namespace {

// One row of the table: what is configured, what is on disk and how the program is named, with the
// link that must result.
struct DocCase {
  const char* what;
  const char* configured;
  bool installed;  // a README under <prefix>/share/doc/tuvex
  bool program_absolute;
  // A keyword, because the installed README's path is known only once the test has made its
  // temporary directory.
  const char* expect;  // "configured", "installed" or "source"
};

class ProjectDoc : public ::testing::TestWithParam<DocCase> {};

TEST_P(ProjectDoc, LinkLeadsToTheRightPlace) {
  const DocCase& c = GetParam();
  g_autofree char* prefix = g_dir_make_tmp("project-doc-XXXXXX", nullptr);
  ASSERT_NE(prefix, nullptr);
  g_autofree char* bindir = g_build_filename(prefix, "bin", nullptr);
  g_autofree char* docdir = g_build_filename(prefix, "share", "doc", "tuvex", nullptr);
  g_autofree char* readme = g_build_filename(docdir, "README.md", nullptr);
  g_autofree char* program = g_build_filename(bindir, "tuvex", nullptr);
  g_mkdir_with_parents(bindir, 0700);
  if (c.installed) {
    g_mkdir_with_parents(docdir, 0700);
    ASSERT_TRUE(g_file_set_contents(readme, "# tuvex\n", -1, nullptr));
  }
  // Never created here, so the expected source link rests on this string alone.
  const char* source = "/src/tuvex/README.md";
  // From <prefix>/bin the relative directory leads to <prefix>/share/doc/tuvex, where the README
  // was put.
  std::string got = project_doc_uri_for(c.configured, c.program_absolute ? program : "bin/tuvex",
                                        "../share/doc/tuvex", source);
  std::string expect = c.expect == std::string("configured")  ? c.configured
                       : c.expect == std::string("installed") ? std::string("file://") + readme
                                                              : std::string("file://") + source;
  EXPECT_EQ(got, expect) << c.what;
  g_remove(readme);
  // Deepest first, since g_rmdir removes only empty directories; "" stands for the prefix itself.
  // Without an installed README the share entries fail harmlessly.
  for (const char* d : {"share/doc/tuvex", "share/doc", "share", "bin", ""}) {
    g_autofree char* dir = g_build_filename(prefix, d, nullptr);
    g_rmdir(dir);
  }
}

// The first and last rows install a README too, so only the configured address or the relative
// program path can explain their results.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectDoc,
    ::testing::Values(
        DocCase{"a web address set at build time wins", "https://tuvex.example/", true, true,
                "configured"},
        DocCase{"installed: the README beside the program", "", true, true, "installed"},
        DocCase{"run from the build tree: the source README", "", false, true, "source"},
        DocCase{"a program path that is not absolute is not trusted", "", true, false, "source"}));

}  // namespace
