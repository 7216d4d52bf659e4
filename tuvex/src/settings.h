#pragma once
// The settings dialog.

// Builds and runs the dialog on notebook page `page` (0 Interface ... 9 About).
void settings_dialog(int page);
