#pragma once
// Starting in the dark variant of the theme without parsing the theme twice.
//
// GTK loads the theme as its settings are created, and setting the dark
// preference afterwards loads the whole theme again: some 15 ms of the
// start. GTK reads its settings files from the system's configuration
// directories as it creates them, so a program that will ask for the dark
// variant adds a settings file of its own ahead of those directories, and
// the first load is already the dark one. The addition is taken out of the
// environment again once the settings exist: programs started later must not
// inherit it.
//
//   gtk_init(...);                       // makes no settings yet
//   theme_dark_prepare("tuvex", dark);   // before anything asks for them
//   theme_dark_done();
//   theme_prefer_dark(dark);             // the program's own choice
//
// Whatever the files said, theme_prefer_dark() makes the preference the
// program's; it reloads the theme only where the first load missed it (the
// user's own settings file says otherwise, or the settings existed first).

#include <gtk/gtk.h>

// Writes the settings file under the user's runtime directory (once) and
// puts its directory first in XDG_CONFIG_DIRS. Nothing when !dark. Call
// before or right after gtk_init, while the program has one thread: it may
// add a variable to the environment.
void theme_dark_prepare(const char* program, bool dark);

// Creates the default settings and restores XDG_CONFIG_DIRS as it was.
void theme_dark_done();

// Sets the dark preference where it differs; setting it to the value it has
// would load the theme again.
void theme_prefer_dark(bool dark);
