#pragma once
// lobeplot without a window: renders and figures of files for scripts.

#include <cstdio>

#include "pattern.h"

// Exit statuses of the command-line modes.
enum { PATTERN_BATCH_OK = 0, PATTERN_BATCH_FILE_ERROR = 1, PATTERN_BATCH_USAGE = 2 };

// A project file by its name: ".lobp" or ".lobp.gz" in any case. Every other name is a
// pattern data file.
bool pattern_batch_is_project(const char* filename);
// Whether two names lead to one file, through links too; false when either does not exist.
bool pattern_batch_same_file(const char* a, const char* b);
// Imports a pattern data file into a new pattern at the end of the project, with the
// importer's name and frequency and the next colour, as the window's Add does.
// Returns PATTERN_IMPORT_*.
int pattern_batch_import(pattern_t* p, const char* filename);

// Renders one project file, or one or more pattern data files as a new project, into out
// (SVG or PNG by its extension). size 0 keeps the project's size; dark draws on black,
// else a project file keeps its own background and pattern data files are drawn on white.
// Every failing file is reported on err; nothing is written then.
int pattern_batch_render(const char* out, int size, bool dark, char* const* files, int n,
                         FILE* err);
// Writes one row of figures per pattern of every file (PATTERN_FIGURES_CSV or _JSON).
// Failing files are reported on err and left out; the status then says so.
int pattern_batch_figures(int format, char* const* files, int n, FILE* out, FILE* err);
