// The reference window: a GTK window with one label, nothing else.
//   speed-hello             the window alone
//   speed-hello --tick MS   what tuvex's window draws at each report, every
//                           MS milliseconds, with the toolkit's own widgets:
//                           a graph of tuvex's size drawn again whole (a
//                           500-point line), three texts changed and two
//                           progress bars moved. The least a window showing
//                           reports at that rate costs the toolkit.
#include <gtk/gtk.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

enum { POINTS = 500 };

static GtkWidget* area;
static GtkWidget* texts[3];
static GtkWidget* meters[2];
static int ticks;

static double level(int i) { return 0.5 + 0.4 * sin((i + ticks) * 0.05) * cos(i * 0.013); }

static gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  int width = gtk_widget_get_allocated_width(widget);
  int height = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, 0, 0.5, 0);
  cairo_set_line_width(cr, 1);
  for (int i = 0; i < POINTS; i++) {
    double x = i * (double)width / POINTS, y = height * (1 - level(i));
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_stroke(cr);
  return FALSE;
}

static gboolean tick(gpointer data) {
  char text[64];
  ticks++;
  g_snprintf(text, sizeof text, "%.1f dBf", 40 + 20 * level(0));
  gtk_label_set_text(GTK_LABEL(texts[0]), text);
  g_snprintf(text, sizeof text, "CCI %d", ticks % 100);
  gtk_label_set_text(GTK_LABEL(texts[1]), text);
  g_snprintf(text, sizeof text, "ACI %d", (ticks * 7) % 100);
  gtk_label_set_text(GTK_LABEL(texts[2]), text);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(meters[0]), (ticks % 100) / 100.0);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(meters[1]), (ticks * 7 % 100) / 100.0);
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
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("Hello, world"));
  if (tick_ms > 0) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_add(GTK_CONTAINER(box), row);
    for (int i = 0; i < 3; i++) {
      texts[i] = gtk_label_new("");
      gtk_container_add(GTK_CONTAINER(row), texts[i]);
    }
    for (int i = 0; i < 2; i++) {
      meters[i] = gtk_progress_bar_new();
      gtk_container_add(GTK_CONTAINER(box), meters[i]);
    }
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
