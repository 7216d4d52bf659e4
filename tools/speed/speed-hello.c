// The reference window: a GTK window with one label, nothing else.
//   speed-hello             the window alone
//   speed-hello --tick MS   below the label a drawing area of the signal
//                           graph's size, redrawn with one new column every
//                           MS milliseconds while the label shows a counter:
//                           the least a window showing reports at that rate
//                           costs the toolkit
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

static GtkWidget* area;
static GtkWidget* label;
static int ticks;

static gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  int width = gtk_widget_get_allocated_width(widget);
  cairo_set_source_rgb(cr, 0, 0.5, 0);
  cairo_rectangle(cr, ticks % (width > 0 ? width : 1), 0, 1, 60);
  cairo_fill(cr);
  return FALSE;
}

static gboolean tick(gpointer data) {
  char text[32];
  ticks++;
  g_snprintf(text, sizeof text, "%d", ticks % 100);
  gtk_label_set_text(GTK_LABEL(label), text);
  gtk_widget_queue_draw(area);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int tick_ms = argc == 3 && strcmp(argv[1], "--tick") == 0 ? atoi(argv[2]) : 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Hello");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  label = gtk_label_new("Hello, world");
  gtk_container_add(GTK_CONTAINER(box), label);
  if (tick_ms > 0) {
    area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 500, 122);
    g_signal_connect(area, "draw", G_CALLBACK(draw), NULL);
    gtk_container_add(GTK_CONTAINER(box), area);
    g_timeout_add(tick_ms, tick, NULL);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
