#pragma once
// The icons compiled into the program.

// Registers the compiled-in icons and makes them part of the default icon theme.
void resources_init();
