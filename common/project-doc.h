#pragma once
// Where the About dialogs' link leads. The project has no web site of its
// own unless one is configured at build time (PROJECT_HOME_URL); otherwise it
// is the README as installed beside the running program (a package or a
// prefix install), or the source tree's README for a program run from its
// build tree.

#include <string>

std::string project_doc_uri();

// The same choice from explicit places, for tests: the configured address,
// the program's own path and the README of the source tree.
std::string project_doc_uri_for(const char* configured, const char* program,
                                const char* doc_from_bindir, const char* source_readme);
