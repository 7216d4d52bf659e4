#pragma once
// Names and descriptions for assistive technologies (screen readers), shared by
// both programs.

#include <gtk/gtk.h>

// Gives every button under root whose only content is an image (or a symbol)
// the words of its tooltip as its accessible name, and keeps the name in step
// when the tooltip changes. Safe to call again on a tree that grew. The first
// call also mends what the toolkit leaves undone for screen readers: entries
// and labels' links that have gone answer as gone, not with nothing.
void accessible_name_buttons(GtkWidget* root);

// Gives every entry and spin button under root that has no accessible name
// the words of its tooltip or else of the label before it (left of it in its
// grid row, or before it in its box) without the closing colon. Safe to call
// again.
void accessible_name_fields(GtkWidget* root);

// A notebook that is destroyed while a screen reader listens makes the
// toolkit ask each departing page for a tab it no longer has, which leaves
// broken pages behind for every later query; hiding the tabs first avoids it.
void accessible_notebook_guard(GtkWidget* notebook);

// Sets a widget's accessible name and description.
void accessible_set(GtkWidget* widget, const char* name, const char* description);

// Keeps the accessible description of a widget (a drawing area) current:
// describe is asked once a second while the widget exists and returns a new
// string or nullptr for "unchanged"; the result is freed here.
using accessible_describe_fn = char* (*)(GtkWidget* widget, gpointer data);
void accessible_keep_described(GtkWidget* widget, const char* name, accessible_describe_fn describe,
                               gpointer data);
