#pragma once
// GTK's own theme, Adwaita, draws the marks of checked and mixed check boxes
// from SVG files: the first one shown loads the SVG loader
// (librsvg) and each is rendered through it, some 15 ms before a window with
// check boxes first shows. The theme ships the same marks pre-rendered as
// PNG, its own fallback, which draw the same pixels at scale 1. While the
// theme is Adwaita and the display is not scaled, these take the PNGs.

#include <gtk/gtk.h>

// Follows theme changes on the screen's settings from then on.
void theme_marks_init(GdkScreen* screen);
