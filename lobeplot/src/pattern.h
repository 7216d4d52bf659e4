#pragma once
// The project: an ordered list of patterns in a GTK list store plus the plot
// settings, with tracking of unsaved changes. Works without any window.

#include <gtk/gtk.h>

#include <vector>

#include "pattern-data.h"

// Longest title the window's title entry takes, in characters.
constexpr int PATTERN_TITLE_MAX = 100;
// Most patterns a project may hold. With PATTERN_SIGNAL_MAX_SAMPLES these are the bounds
// a project keeps whichever way patterns come in, so that whatever is saved loads.
constexpr int PATTERN_MAX_PATTERNS = 50000;

// The window controller, defined by the window code as struct pattern_ui_t.
struct pattern_ui_t;

// Columns of the project's list store.
enum {
  PATTERN_COLUMN_DATA = 0,  // G_TYPE_POINTER: pattern_data_t*, owned by the list
  PATTERN_COLUMNS
};

struct pattern_t {
  pattern_ui_t* ui;
  void (*ui_free)(pattern_ui_t* ui);  // frees a controller still attached at pattern_free
  GtkListStore* model;
  pattern_data_t* current;  // not owned
  int size;                 // 350..3000
  char* title;              // never null
  int scale;                // 0 = ARRL, -20 .. -60 linear
  double line;              // 0.1..2.0
  int interp;               // PATTERN_INTERP_*
  bool full_angle;
  bool black;
  bool normalize;
  bool legend;
  char* filename;
  int visible;
  bool changed;
  long long samples;  // samples of all patterns, as counted when added, plus pattern_grown
};

pattern_t* pattern_new();
void pattern_reset(pattern_t* p);
void pattern_free(pattern_t* p);

bool pattern_changed(const pattern_t* p);
void pattern_unchanged(pattern_t* p);

GtkListStore* pattern_get_model(const pattern_t* p);
// Every pattern in list order.
std::vector<pattern_data_t*> pattern_get_all(const pattern_t* p);

pattern_ui_t* pattern_get_ui(const pattern_t* p);
// Plain reference. ui_free, when given, is called by pattern_free for a
// controller still attached then.
void pattern_set_ui(pattern_t* p, pattern_ui_t* ui, void (*ui_free)(pattern_ui_t*) = nullptr);

// Appends the pattern; the list owns it from now on.
void pattern_add(pattern_t* p, pattern_data_t* data);
// Removes and frees the pattern of the row.
void pattern_remove(pattern_t* p, GtkTreeIter* iter);
void pattern_clear(pattern_t* p);

pattern_data_t* pattern_get_current(const pattern_t* p);
void pattern_set_current(pattern_t* p, pattern_data_t* data);

int pattern_get_size(const pattern_t* p);
void pattern_set_size(pattern_t* p, int value);

const char* pattern_get_title(const pattern_t* p);
void pattern_set_title(pattern_t* p, const char* value);

int pattern_get_scale(const pattern_t* p);
void pattern_set_scale(pattern_t* p, int value);

double pattern_get_line(const pattern_t* p);
void pattern_set_line(pattern_t* p, double value);

int pattern_get_interp(const pattern_t* p);
void pattern_set_interp(pattern_t* p, int value);

bool pattern_get_full_angle(const pattern_t* p);
void pattern_set_full_angle(pattern_t* p, bool value);

bool pattern_get_black(const pattern_t* p);
void pattern_set_black(pattern_t* p, bool value);

bool pattern_get_normalize(const pattern_t* p);
void pattern_set_normalize(pattern_t* p, bool value);

bool pattern_get_legend(const pattern_t* p);
void pattern_set_legend(pattern_t* p, bool value);

const char* pattern_get_filename(const pattern_t* p);
void pattern_set_filename(pattern_t* p, const char* value);

int pattern_get_visible_count(const pattern_t* p);
// Samples the project holds, without walking the list: counted when patterns are added
// and removed, and told of samples pushed into a pattern already in the list.
long long pattern_get_sample_count(const pattern_t* p);
int pattern_get_count(const pattern_t* p);
// Whether a pattern of this many samples may join the project within its bounds.
bool pattern_can_add(const pattern_t* p, long long samples);
void pattern_grown(pattern_t* p, int samples);
// Highest signal peak over all patterns, hidden ones included; NaN if none.
double pattern_get_peak(const pattern_t* p);
void pattern_hide(pattern_t* p, pattern_data_t* data, bool value);
