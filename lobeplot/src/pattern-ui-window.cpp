/*
 * Builds the two top-level windows of the program as one record of widgets and keeps the plot's
 * drawing area at a size that fits the screen. The drawing area is a single widget that moves
 * between the main window and the plot window, and the detached flag tells which of them holds it.
 * Sizing depends on that flag, so detaching and attaching change the flag first, move the widget
 * next and then size it anew from plot_size. The project's own size stays in plot_size while the
 * drawing area may be smaller, and the ratio of the two is what drawing has to be scaled by. The
 * handlers connected here concern the windows themselves; the record is passed to them as their
 * data.
 */
#include "pattern-ui-window.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform.h"

static const char* const title_main = "Antenna pattern";
static const char* const title_plot = "Plot";

// The image is set by hand because a button made with a label has none, and always-show-image
// overrides the desktop setting that hides images on buttons with text.
static GtkWidget* labelled_button(const char* label, const char* icon,
                                  GtkIconSize size = GTK_ICON_SIZE_LARGE_TOOLBAR) {
  GtkWidget* b = gtk_button_new_with_label(label);
  gtk_button_set_image(GTK_BUTTON(b), gtk_image_new_from_icon_name(icon, size));
  gtk_button_set_always_show_image(GTK_BUTTON(b), TRUE);
  return b;
}

static GtkWidget* image_button(const char* tooltip, const char* icon, GtkIconSize size) {
  GtkWidget* b = gtk_button_new_from_icon_name(icon, size);
  gtk_widget_set_tooltip_text(b, tooltip);
  return b;
}

static GtkWidget* row(GtkWidget* box, int spacing) {
  GtkWidget* r = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
  gtk_box_pack_start(GTK_BOX(box), r, FALSE, FALSE, 0);
  return r;
}

// The one flag serves as both expand and fill, so a widget that gets spare room also grows into
// it. Widgets appear from left to right in the order of the calls.
static void pack(GtkWidget* box, GtkWidget* w, bool expand = false) {
  gtk_box_pack_start(GTK_BOX(box), w, expand, expand, 0);
}

// Room the window manager's frame takes around a window: a title bar and thin borders.
constexpr int kFrameHeight = 48;
// Taken off the work area together with the window's border, since the widgets' own sizes do not
// include the frame.
constexpr int kFrameWidth = 16;
// Never scaled below this, however small the screen.
constexpr int kPlotMin = 200;

// The work area of the monitor the window is on, or will be on.
static bool work_area(GtkWidget* window, GdkRectangle* area) {
  GdkDisplay* display = gtk_widget_get_display(window);
  // There is no GdkWindow before the window is realized, so until then the primary monitor stands
  // in for the one it will open on.
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  // A display need not name a primary monitor; the first one is then as good a guess as can be
  // had.
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return false;
  gdk_monitor_get_workarea(monitor, area);
  // An empty area counts as unknown, because a limit computed from it would be negative. The
  // caller then leaves the plot at its full size.
  return area->width > 0 && area->height > 0;
}

void pattern_ui_window_set_plot_size(pattern_ui_window_t* w, int size) {
  // The wanted size is kept before any fitting, so a later call with plot_size starts from the
  // project's value again and not from the side that fitted last time.
  w->plot_size = size;
  int side = size;
  GdkRectangle area;
  if (!w->detached && work_area(w->window, &area)) {
    // What the rest of the window needs: its natural height without the plot's row.
    int plot_height = 0, box_height = 0;
    // The height requested so far is read here because box_height still contains it. Subtracting
    // it leaves the controls around the plot, whatever size the plot had before this call.
    gtk_widget_get_size_request(w->plot, nullptr, &plot_height);
    gtk_widget_get_preferred_height(w->box, nullptr, &box_height);
    int border = 2 * static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(w->window)));
    // An unset size request is reported as -1, which must not add to the rest. With a box of 1500,
    // a plot of 1200 and a border of 10 on both sides together, the rest is 1500 - 1200 + 10 + 48
    // = 358.
    int rest = box_height - std::max(plot_height, 0) + border + kFrameHeight;
    // The side is the smallest of three limits, as the drawing area stays square. A plot of 1200
    // with a rest of 358 and a border of 10, in a work area of 1920 by 1040, gets min(1200, 682,
    // 1894) = 682.
    side = std::min({size, area.height - rest, area.width - border - kFrameWidth});
    // The lower bound is the smaller of size and kPlotMin, so a tiny screen still leaves 200
    // pixels while a plot that is itself smaller than 200 is not blown up.
    side = std::max(side, std::min(size, kPlotMin));
  }
  gtk_widget_set_size_request(w->plot, side, side);
}

double pattern_ui_window_plot_scale(const pattern_ui_window_t* w) {
  int shown = gtk_widget_get_allocated_width(w->plot);
  // The floating-point division keeps ratios such as 1200 / 800 = 1.5. An area without width, or
  // one at least as wide as the plot, gives 1.0, so the result is never below 1 and can be divided
  // by.
  return shown > 0 && shown < w->plot_size ? static_cast<double>(w->plot_size) / shown : 1.0;
}

static void refit(GtkWidget* widget, pattern_ui_window_t* w) {
  // Runs when the main window is realized. Its GdkWindow exists by then, so work_area can ask for
  // the monitor the window is really on and correct a size chosen from the primary one.
  pattern_ui_window_set_plot_size(w, w->plot_size);
}

static gboolean plot_window_delete(GtkWidget* widget, GdkEvent* event, pattern_ui_window_t* w) {
  // Closing the plot window puts the plot back; the window itself is kept.
  pattern_ui_window_attach(w);
  // TRUE ends the handling of the event, which keeps GTK from destroying the window; it can be
  // shown again by the next detach.
  return TRUE;
}

pattern_ui_window_t* pattern_ui_window_new() {
  // The braces zero the record: detached starts as false, measuring_timer as 0 and the widget
  // pointers as null, which the functions below rely on when they test them.
  auto* w = new pattern_ui_window_t{};

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), title_main);
  gtk_window_set_icon_name(GTK_WINDOW(w->window), "lobeplot");
  // A window that cannot be resized follows the natural size of its content, so the size request
  // of the plot decides how large the window becomes.
  gtk_window_set_resizable(GTK_WINDOW(w->window), FALSE);
  gtk_window_set_position(GTK_WINDOW(w->window), GTK_WIN_POS_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(w->window), 5);
  // Handlers run in the order they are connected: the platform's own work on the new window comes
  // first, then the refit.
  g_signal_connect(w->window, "realize", G_CALLBACK(platform_realize), nullptr);
  g_signal_connect(w->window, "realize", G_CALLBACK(refit), w);

  w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_add(GTK_CONTAINER(w->window), w->box);

  // Files and actions.
  w->box_buttons = row(w->box, 4);
  w->box_files = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_set_homogeneous(GTK_BOX(w->box_files), TRUE);
  pack(w->box_buttons, w->box_files, true);
  w->b_new = labelled_button("New", "document-new");
  w->b_load = labelled_button("Load", "document-open");
  w->b_save = labelled_button("Save", "document-save");
  w->b_save_as = labelled_button("Save as", "document-save-as");
  w->b_render = labelled_button("Render", "document-save-as");
  for (GtkWidget* b : {w->b_new, w->b_load, w->b_save, w->b_save_as, w->b_render})
    pack(w->box_files, b, true);
  w->b_detach = image_button("Detach", "view-restore", GTK_ICON_SIZE_LARGE_TOOLBAR);
  pack(w->box_buttons, w->b_detach);
  w->b_about = image_button("About...", "help-about-symbolic", GTK_ICON_SIZE_SMALL_TOOLBAR);
  pack(w->box_buttons, w->b_about);

  // Plot settings.
  w->box_settings = row(w->box, 4);
  w->l_size = gtk_label_new("Size:");
  pack(w->box_settings, w->l_size);
  // The arguments are start value, lowest, highest, step and page: 600 in a range of 350 to 3000,
  // moved by 10 or 25. The start value agrees with the plot_size set further down.
  w->s_size = gtk_spin_button_new(gtk_adjustment_new(600, 350, 3000, 10, 25, 0), 0, 0);
  pack(w->box_settings, w->s_size);
  w->l_title = gtk_label_new("Title:");
  pack(w->box_settings, w->l_title);
  w->e_title = gtk_entry_new();
  gtk_entry_set_max_length(GTK_ENTRY(w->e_title), 100);
  pack(w->box_settings, w->e_title, true);
  w->c_scale = gtk_combo_box_text_new();
  // The position of a text is its meaning: the controller turns the active index into a scale
  // through its scale_items table, so an entry added or moved here needs the same change there.
  for (const char* s : {"ARRL", "20 dB", "30 dB", "40 dB", "50 dB", "60 dB"})
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w->c_scale), s);
  pack(w->box_settings, w->c_scale);
  w->l_line = gtk_label_new("Line:");
  pack(w->box_settings, w->l_line);
  // The last argument shows one decimal, which matches the step of 0.1 in the range 0.1 to 2.0.
  w->s_line = gtk_spin_button_new(gtk_adjustment_new(1.0, 0.1, 2.0, 0.1, 0.2, 0), 0, 1);
  pack(w->box_settings, w->s_line);

  w->box_settings2 = row(w->box, 4);
  w->l_interp = gtk_label_new("Interpolation:");
  pack(w->box_settings2, w->l_interp);
  w->c_interp = gtk_combo_box_text_new();
  // The index of the active text is passed to the project as the interpolation itself, with no
  // table between, so the order here must follow the project's numbering.
  for (const char* s : {"Linear", "Akima", "Akima'"})
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w->c_interp), s);
  pack(w->box_settings2, w->c_interp, true);
  w->x_full_angle = gtk_check_button_new_with_label("360°");
  w->x_black = gtk_check_button_new_with_label("Black");
  w->x_normalize = gtk_check_button_new_with_label("Normalize");
  w->x_legend = gtk_check_button_new_with_label("Legend");
  for (GtkWidget* x : {w->x_full_angle, w->x_black, w->x_normalize, w->x_legend}) {
    // No handler of the controller is connected yet, so switching these on writes nothing into a
    // project. The real values arrive with the controller's first full sync.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(x), TRUE);
    pack(w->box_settings2, x);
  }

  // The plot; the separator marks its place while it is detached.
  w->box_plot = row(w->box, 0);
  w->separator = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  // Kept out of gtk_widget_show_all, which would otherwise show the line beside the plot when the
  // main window is first shown. Detach and attach show and hide it explicitly.
  gtk_widget_set_no_show_all(w->separator, TRUE);
  pack(w->box_plot, w->separator, true);
  w->plot = gtk_drawing_area_new();
  w->plot_size = 600;
  gtk_widget_set_size_request(w->plot, 600, 600);
  // A drawing area does not receive these pointer events unless they are asked for. The
  // controller's motion, button and leave handlers depend on this mask.
  gtk_widget_add_events(w->plot, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                     GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
  // As the centre widget the plot stays in the middle when the row is wider than the plot.
  // Attaching has to put it back by the same call, not by packing.
  gtk_box_set_center_widget(GTK_BOX(w->box_plot), w->plot);

  // The patterns.
  w->box_list = row(w->box, 4);
  w->b_add = labelled_button("Add", "list-add", GTK_ICON_SIZE_BUTTON);
  pack(w->box_list, w->b_add);
  w->b_down = image_button("Move down", "go-down", GTK_ICON_SIZE_BUTTON);
  pack(w->box_list, w->b_down);
  w->b_up = image_button("Move up", "go-up", GTK_ICON_SIZE_BUTTON);
  pack(w->box_list, w->b_up);
  w->list = gtk_combo_box_new();
  w->list_cell = gtk_cell_renderer_text_new();
  // Ellipsized and without a natural width of its own: a long name must not widen the
  // window, which takes its natural size.
  g_object_set(w->list_cell, "ellipsize", PANGO_ELLIPSIZE_END, "width-chars", 10, "max-width-chars",
               10, nullptr);
  // With the height fixed to one line of the font, the cell does not have to measure its text to
  // know how tall a row is.
  gtk_cell_renderer_text_set_fixed_height_from_font(GTK_CELL_RENDERER_TEXT(w->list_cell), 1);
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(w->list), w->list_cell, TRUE);
  // Sized by its cell, not by its widest row: measuring every row would make each layout
  // of the window cost as many rows as the project holds.
  GtkWidget* shown = gtk_bin_get_child(GTK_BIN(w->list));
  // The displayed child is looked up through the container, hence the test that it is there and is
  // a cell view before the property is set.
  if (shown && GTK_IS_CELL_VIEW(shown)) gtk_cell_view_set_fit_model(GTK_CELL_VIEW(shown), FALSE);
  // Its rows pop up as a list, not as a menu: a menu holds an item of its own, and a row
  // reference, for every row, and lists them in ways that cost as many rows with every
  // row added or selected.
  GtkCssProvider* as_list = gtk_css_provider_new();
  gtk_css_provider_load_from_data(as_list, "combobox { -GtkComboBox-appears-as-list: 1; }", -1,
                                  nullptr);
  // Added to this one widget's style context, so other combo boxes keep their look. The context
  // takes its own reference, which is why the provider can be released right after.
  gtk_style_context_add_provider(gtk_widget_get_style_context(w->list), GTK_STYLE_PROVIDER(as_list),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(as_list);
  pack(w->box_list, w->list, true);
  w->b_export = image_button("Export", "document-save", GTK_ICON_SIZE_BUTTON);
  pack(w->box_list, w->b_export);
  w->b_remove = image_button("Remove", "list-remove", GTK_ICON_SIZE_BUTTON);
  pack(w->box_list, w->b_remove);
  w->b_clear = image_button("Remove all", "edit-clear", GTK_ICON_SIZE_BUTTON);
  pack(w->box_list, w->b_clear);

  // The selected pattern.
  w->box_pattern = row(w->box, 4);
  w->l_name = gtk_label_new("Name:");
  pack(w->box_pattern, w->l_name);
  w->e_name = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(w->e_name), 12);
  gtk_entry_set_max_length(GTK_ENTRY(w->e_name), 50);
  pack(w->box_pattern, w->e_name, true);
  w->l_freq = gtk_label_new("Freq:");
  pack(w->box_pattern, w->l_freq);
  w->s_freq = gtk_spin_button_new(gtk_adjustment_new(0, 0, 99999999, 1000, 10000, 0), 0, 0);
  pack(w->box_pattern, w->s_freq);
  w->l_avg = gtk_label_new("Avg:");
  pack(w->box_pattern, w->l_avg);
  w->s_avg = gtk_spin_button_new(gtk_adjustment_new(0, 0, 10, 1, 2, 0), 0, 0);
  pack(w->box_pattern, w->s_avg);
  w->b_color = gtk_color_button_new();
  pack(w->box_pattern, w->b_color);
  w->b_color_next = image_button("Pick another color", "gtk-select-color", GTK_ICON_SIZE_BUTTON);
  pack(w->box_pattern, w->b_color_next);

  w->box_rotate = row(w->box, 4);
  w->b_rotate_reset = image_button("Reset rotation", "go-home", GTK_ICON_SIZE_BUTTON);
  w->b_rotate_ccw_fast =
      image_button("Rotate CCW fast", "media-seek-backward", GTK_ICON_SIZE_BUTTON);
  w->b_rotate_ccw = image_button("Rotate CCW", "go-previous", GTK_ICON_SIZE_BUTTON);
  w->b_rotate_peak = image_button("Find peak", "go-top", GTK_ICON_SIZE_BUTTON);
  w->b_rotate_cw = image_button("Rotate CW", "go-next", GTK_ICON_SIZE_BUTTON);
  w->b_rotate_cw_fast = image_button("Rotate CW fast", "media-seek-forward", GTK_ICON_SIZE_BUTTON);
  for (GtkWidget* b : {w->b_rotate_reset, w->b_rotate_ccw_fast, w->b_rotate_ccw, w->b_rotate_peak,
                       w->b_rotate_cw, w->b_rotate_cw_fast})
    pack(w->box_rotate, b, true);
  w->x_fill = gtk_check_button_new_with_label("Fill");
  w->x_rev = gtk_check_button_new_with_label("Rev");
  w->x_hide = gtk_check_button_new_with_label("Hide");
  for (GtkWidget* x : {w->x_fill, w->x_rev, w->x_hide}) pack(w->box_rotate, x);

  w->box_figures = row(w->box, 4);
  w->l_figures = gtk_label_new("");
  // Like the list, no natural width of its own: the figures must not widen the window.
  gtk_label_set_ellipsize(GTK_LABEL(w->l_figures), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(w->l_figures), 1);
  gtk_label_set_xalign(GTK_LABEL(w->l_figures), 0.0);
  // The measurement read-out is a line under the figures, shown only while one runs.
  GtkWidget* box_readouts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  pack(w->box_figures, box_readouts, true);
  gtk_box_pack_start(GTK_BOX(box_readouts), w->l_figures, TRUE, TRUE, 0);
  w->l_measuring = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(w->l_measuring), 0.0);
  // Showing the whole window must leave this line hidden; the controller makes it visible when a
  // measurement starts and refits the plot for the extra height.
  gtk_widget_set_no_show_all(w->l_measuring, TRUE);
  gtk_box_pack_start(GTK_BOX(box_readouts), w->l_measuring, FALSE, FALSE, 0);
  w->b_copy_figures = labelled_button("Copy figures", "edit-copy", GTK_ICON_SIZE_BUTTON);
  pack(w->box_figures, w->b_copy_figures);

  // The window the plot is detached into.
  w->window_plot = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window_plot), title_plot);
  gtk_window_set_icon_name(GTK_WINDOW(w->window_plot), "lobeplot");
  gtk_window_set_resizable(GTK_WINDOW(w->window_plot), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(w->window_plot), 0);
  g_signal_connect(w->window_plot, "realize", G_CALLBACK(platform_realize), nullptr);
  // The record is the handler's data, so the window must not outlive it. pattern_ui_window_free
  // destroys the windows before it deletes the record.
  g_signal_connect(w->window_plot, "delete-event", G_CALLBACK(plot_window_delete), w);

  return w;
}

void pattern_ui_window_free(pattern_ui_window_t* w) {
  if (!w) return;
  // The timer goes first: its callback works on the controller and these widgets and would
  // otherwise fire after they are gone.
  if (w->measuring_timer) g_source_remove(w->measuring_timer);
  // A null pointer means that the window has already been destroyed or is being destroyed, as the
  // delete handler and the controller leave it. Testing both keeps either from being destroyed
  // twice.
  if (w->window_plot) gtk_widget_destroy(w->window_plot);
  if (w->window) gtk_widget_destroy(w->window);
  delete w;
}

static bool strip_suffix(char* name, const char* suffix) {
  // Cuts the string in place, ignoring the case of ASCII letters. A name shorter than the suffix
  // is left alone, which also keeps name + n - k inside the string.
  size_t n = strlen(name), k = strlen(suffix);
  if (n < k || g_ascii_strcasecmp(name + n - k, suffix) != 0) return false;
  name[n - k] = '\0';
  return true;
}

char* pattern_ui_window_title_name(const char* filename) {
  char* name = g_path_get_basename(filename);
  // The order matters because .gz is the outer suffix: "dipole.lobp.gz" becomes "dipole.lobp" and
  // then "dipole". Each suffix is optional, so "dipole.lobp" and "dipole" end the same way. The
  // result is a new string that the caller releases with g_free.
  strip_suffix(name, ".gz");
  strip_suffix(name, ".lobp");
  return name;
}

void pattern_ui_window_set_title(pattern_ui_window_t* w, const char* filename) {
  if (!filename) {
    gtk_window_set_title(GTK_WINDOW(w->window), title_main);
    gtk_window_set_title(GTK_WINDOW(w->window_plot), title_plot);
    return;
  }
  char* name = pattern_ui_window_title_name(filename);
  char* main_title = g_strdup_printf("%s [%s]", title_main, name);
  char* plot_title = g_strdup_printf("%s [%s]", title_plot, name);
  gtk_window_set_title(GTK_WINDOW(w->window), main_title);
  gtk_window_set_title(GTK_WINDOW(w->window_plot), plot_title);
  g_free(plot_title);
  g_free(main_title);
  g_free(name);
}

void pattern_ui_window_detach(pattern_ui_window_t* w) {
  if (w->detached) return;
  // Set before the plot is sized below, because a detached plot skips the fit to the work area and
  // gets its full size.
  w->detached = true;
  gtk_widget_set_tooltip_text(w->b_detach, "Attach");
  // The box's reference may be the last one, and removing the plot would then destroy it. This
  // extra reference carries the widget over until the other window holds it.
  g_object_ref(w->plot);
  gtk_container_remove(GTK_CONTAINER(w->box_plot), w->plot);
  gtk_container_add(GTK_CONTAINER(w->window_plot), w->plot);
  g_object_unref(w->plot);
  // The plot window shows the plot at its own size.
  pattern_ui_window_set_plot_size(w, w->plot_size);
  gtk_widget_show(w->separator);
  // Shown over the main window, then left to stand on its own.
  gtk_window_set_transient_for(GTK_WINDOW(w->window_plot), GTK_WINDOW(w->window));
  gtk_widget_show_all(w->window_plot);
  // While the plot window is transient it is placed over its parent and kept above it. Clearing
  // the relation afterwards lets the user put either window in front.
  gtk_window_set_transient_for(GTK_WINDOW(w->window_plot), nullptr);
}

void pattern_ui_window_attach(pattern_ui_window_t* w) {
  if (!w->detached) return;
  // Cleared before the sizing at the end, so that the plot is fitted to the main window again and
  // not left at its full size.
  w->detached = false;
  gtk_widget_set_tooltip_text(w->b_detach, "Detach");
  // Hidden and kept, since the next detach uses the same window again.
  gtk_widget_hide(w->window_plot);
  gtk_widget_hide(w->separator);
  g_object_ref(w->plot);
  gtk_container_remove(GTK_CONTAINER(w->window_plot), w->plot);
  // The counterpart of the detach: the plot returns to the centre slot, with a reference held
  // while it is in neither window.
  gtk_box_set_center_widget(GTK_BOX(w->box_plot), w->plot);
  g_object_unref(w->plot);
  pattern_ui_window_set_plot_size(w, w->plot_size);
}

char* pattern_ui_window_measuring_text(gint64 elapsed_us, int samples) {
  // A negative time counts as zero, and fractions of a second are dropped, so 1.9 s reads as 0:01.
  gint64 s = elapsed_us > 0 ? elapsed_us / G_USEC_PER_SEC : 0;
  // Hours appear from 3600 s on. 3725 s gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, thus
  // "1:02:05"; 65 s gives "1:05" without an hour.
  char* time = s >= 3600
                   ? g_strdup_printf("%d:%02d:%02d", static_cast<int>(s / 3600),
                                     static_cast<int>(s / 60 % 60), static_cast<int>(s % 60))
                   : g_strdup_printf("%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
  char* text = g_strdup_printf("Measuring %s, %d sample%s", time, samples, samples == 1 ? "" : "s");
  g_free(time);
  return text;
}

gboolean pattern_ui_window_delete(GtkWidget* widget, GdkEvent* event, pattern_ui_window_t* w) {
  if (w->window_plot) {
    gtk_widget_destroy(w->window_plot);
    // Cleared so that pattern_ui_window_free, which runs later while the main window is destroyed,
    // does not destroy this window a second time.
    w->window_plot = nullptr;
  }
  // FALSE lets GTK go on with its default for the event, which destroys the main window.
  return FALSE;
}
