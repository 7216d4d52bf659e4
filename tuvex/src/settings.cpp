#include "settings.h"

// The settings dialog is not built yet: the button opens nothing.
void settings_dialog(int) {}
