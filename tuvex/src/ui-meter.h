#pragma once
// Texts and meters the window draws itself. A GtkLabel or GtkProgressBar
// asks the whole window for a new layout on every change, which at the
// tuner's report rate costs many times the drawing; these redraw only
// themselves and ask for a layout only when their size has to change.
// They draw as the toolkit's widgets do, from the same style sheet.

#include <gtk/gtk.h>

#include <string>

// A one-line text, like a label with this x alignment and at least this many
// characters of width (0: as wide as its text).
GtkWidget* ui_text_new(float xalign, int width_chars);

// A horizontal bar in the look of a progress bar with this style class, its
// text (if any) centred over it.
GtkWidget* ui_meter_new(const char* css_class);

// Both kinds: the text, as markup or plain; setting what is shown does nothing.
void ui_text_set_markup(GtkWidget* widget, const char* markup);
void ui_text_set_text(GtkWidget* widget, const char* text);
// What was set, and the text without its markup.
const char* ui_text_get_label(GtkWidget* widget);
std::string ui_text_get_text(GtkWidget* widget);
bool ui_text_get_use_markup(GtkWidget* widget);
bool ui_is_text(GtkWidget* widget);
int ui_text_get_width_chars(GtkWidget* widget);
float ui_text_get_xalign(GtkWidget* widget);

// Meters: the filled part, 0..1.
void ui_meter_set_fraction(GtkWidget* meter, double fraction);
double ui_meter_get_fraction(GtkWidget* meter);
