#pragma once
// Names and descriptions for assistive technologies (screen readers), shared by
// both programs.

#include <gtk/gtk.h>

// Gives every button under root whose only content is an image (or a symbol)
// the words of its tooltip as its accessible name, and keeps the name in step
// when the tooltip changes. Safe to call again on a tree that grew.
void accessible_name_buttons(GtkWidget* root);

// Sets a widget's accessible name and description.
void accessible_set(GtkWidget* widget, const char* name, const char* description);

// Keeps the accessible description of a widget (a drawing area) current:
// describe is asked once a second while the widget exists and returns a new
// string or nullptr for "unchanged"; the result is freed here.
using accessible_describe_fn = char* (*)(GtkWidget* widget, gpointer data);
void accessible_keep_described(GtkWidget* widget, const char* name, accessible_describe_fn describe,
                               gpointer data);
