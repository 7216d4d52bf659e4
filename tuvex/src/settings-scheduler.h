#pragma once
// The settings dialog's Scheduler page: the list of frequencies and times
// with its editor. Its handlers are declared in settings.h.

#include <gtk/gtk.h>

// Builds the page from conf.scheduler.
GtkWidget* settings_scheduler_page();
// Stops the scheduler and replaces its list with the page's rows, in order.
void settings_scheduler_save();
// The dialog is gone: nothing may reach the page's widgets any more.
void settings_scheduler_destroyed();
