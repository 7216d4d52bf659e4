#pragma once
// The icons compiled into the program.

#include <gio/gio.h>

// Where the icons live in the resource, laid out as an icon theme directory
// (16x16/apps/tuvex.png, scalable/apps/tuvex.svg, ...).
inline constexpr char ICONS_RESOURCE_PATH[] = "/org/tuvex/icons";

// The icon resource. It is registered before main and released after it.
GResource* icons_get_resource();

// Makes the icons reachable by name through the default icon theme.
void icons_register();
