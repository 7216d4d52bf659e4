// The kept password when no session bus can be reached at all.

#include "support/conf_absent.h"

// No session bus for this whole binary, before anything connects.
static const bool no_bus =
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tuvex-test-bus", TRUE);
