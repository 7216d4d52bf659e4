/*
 * Shows the decoder's state as a two-column table in a GTK window and as plain text for the
 * clipboard. Both outputs walk the same table of captions and row functions, which turn the
 * decoder's data into strings. Changes elsewhere only set a dirty flag; a timer picks it up and
 * rewrites the labels whose content differs. Widgets, timer and flag live in one static struct
 * that is filled when the window is built and reset when it is destroyed, so a null window pointer
 * means closed. The summary reads the decoder directly and works without the window.
 */
#include "rds-details.h"

#include <cstring>
#include <string>

#include "conf.h"
#include "librds/librds.h"
#include "rds-record.h"
#include "rds-utils.h"
#include "tuner-callbacks.h"
#include "tuner.h"
#include "ui.h"

namespace {

constexpr guint REFRESH_MS = 100;  // ten frames a second at most

// One shown value: plain text for the summary, markup for the window when
// the value carries error levels.
struct value_t {
  // Empty when nothing has been received; the summary then leaves the row out.
  std::string text;
  std::string markup;  // empty: the text is shown as it is
};

using row_fn = value_t (*)(const librds_t* rds);

// Moves the glib string into a std::string, so that callers have nothing to free.
std::string plain(const librds_string_t* s) {
  char* t = rds_utils_text(s);
  std::string out = t;
  g_free(t);
  return out;
}

// An unavailable string leaves both members empty and the row blank. Otherwise the markup always
// holds at least its brackets, so set_label takes it over the text.
value_t text_value(const librds_string_t* s, bool progressive) {
  value_t v;
  if (librds_string_get_available(s) == 0) return v;
  v.text = plain(s);
  char* m = rds_utils_text_markup(s, progressive);
  v.markup = m;
  g_free(m);
  return v;
}

// Lists the set's frequencies in MHz, separated by spaces; an empty set gives an empty string.
// Codes count 100 kHz steps above 87.5 MHz: code 1 gives 87600 / 1000 = "87.6", code 204 gives
// "107.9".
std::string af_text(const uint8_t* set) {
  std::string out;
  for (int code = 1; code <= 204; code++) {
    if (!librds_af_has(set, static_cast<uint8_t>(code))) continue;
    char f[16];
    g_snprintf(f, sizeof f, "%.1f", (code * 100 + 87500) / 1000.0);
    if (!out.empty()) out += ' ';
    out += f;
  }
  return out;
}

// Four hex digits, as the PI and application codes are written.
std::string hex4(unsigned code) {
  char t[8];
  g_snprintf(t, sizeof t, "%04X", code);
  return t;
}

// Ends the line before the next one of a value of several lines.
void next_line(value_t& v) {
  if (!v.text.empty()) v.text += '\n';
}

// The lowest bit is the version and the bits above it the type: 4 becomes "2A", 5 becomes "2B".
std::string group_name(uint8_t group) {
  char t[8];
  g_snprintf(t, sizeof t, "%u%c", group >> 1, (group & 1) ? 'B' : 'A');
  return t;
}

// The PI comes from the tuner's state, not from the decoder; a negative one means none is known.
// Call letters are tried only with the North American PTY scheme.
value_t row_pi(const librds_t*) {
  value_t v;
  if (tuner.pi < 0) return v;
  v.text = hex4(static_cast<unsigned>(tuner.pi));
  char call[5];
  if (conf.rds.pty_set == RDS_UTILS_PTY_RBDS && librds_rbds_call_letters((uint16_t)tuner.pi, call))
    v.text += std::string(" (") + call + ")";
  return v;
}

value_t row_ps(const librds_t* rds) {
  return text_value(librds_get_ps(rds), librds_get_text_progressive(rds, LIBRDS_TEXT_PS));
}

value_t row_pty(const librds_t* rds) {
  value_t v;
  const uint8_t pty = librds_get_pty(rds);
  // Tested before the lookup, which would name the unknown code "Invalid".
  if (pty == LIBRDS_UNKNOWN) return v;
  v.text = std::to_string(pty) + " " + rds_utils_pty_to_string(conf.rds.pty_set, pty);
  return v;
}

// Blank only while all three flags are unknown. Once one is known the others show a question mark,
// as in "TP 1  TA ?  music".
value_t row_flags(const librds_t* rds) {
  value_t v;
  const uint8_t tp = librds_get_tp(rds), ta = librds_get_ta(rds), ms = librds_get_ms(rds);
  auto flag = [](uint8_t f) { return f == LIBRDS_UNKNOWN ? std::string("?") : std::to_string(f); };
  if (tp == LIBRDS_UNKNOWN && ta == LIBRDS_UNKNOWN && ms == LIBRDS_UNKNOWN) return v;
  v.text = "TP " + flag(tp) + "  TA " + flag(ta) + "  " +
           (ms == LIBRDS_UNKNOWN ? "MS ?"
            : ms                 ? "music"
                                 : "speech");
  return v;
}

value_t row_ecc(const librds_t* rds) {
  value_t v;
  const uint16_t ecc = librds_get_ecc(rds);
  if (ecc == LIBRDS_ECC_UNKNOWN) return v;
  char t[32];
  const char* country = ui_ecc_country(ecc, tuner.pi);
  if (country && strcmp(country, "??") != 0)
    g_snprintf(t, sizeof t, "%02X (%s)", ecc, country);
  else
    g_snprintf(t, sizeof t, "%02X", ecc);
  v.text = t;
  return v;
}

value_t row_af(const librds_t* rds) { return {af_text(librds_get_af(rds)), ""}; }

value_t row_rt(const librds_t* rds, uint8_t flag) {
  return text_value(librds_get_rt(rds, flag), librds_get_text_progressive(rds, LIBRDS_TEXT_RT));
}
// The row table takes functions of the decoder alone, so each RadioText flag has its own wrapper.
value_t row_rt_a(const librds_t* rds) { return row_rt(rds, 0); }
value_t row_rt_b(const librds_t* rds) { return row_rt(rds, 1); }

// Shows UTC and the station's local time. The offset counts half hours: 3 gives 90 minutes and
// "+01:30".
value_t row_ct(const librds_t* rds) {
  value_t v;
  const librds_ct_t* ct = librds_get_ct(rds);
  if (ct->mjd == 0) return v;
  GDateTime* utc = g_date_time_new_utc(ct->year, ct->month, ct->day, ct->hour, ct->minute, 0);
  // glib returns null for a date or time out of range; the row then stays blank.
  if (!utc) return v;
  // Only the clock reading is shifted; the result still counts as UTC for glib, so it serves for
  // formatting and for comparing days, not as a point in time.
  GDateTime* local = g_date_time_add_minutes(utc, ct->offset * 30);
  char* u = g_date_time_format(utc, "%Y-%m-%d %H:%M");
  // The local date only where it is another day.
  const bool same_day = g_date_time_get_day_of_year(local) == g_date_time_get_day_of_year(utc);
  char* l = g_date_time_format(local, same_day ? "%H:%M" : "%Y-%m-%d %H:%M");
  const int minutes = ct->offset * 30;
  char t[96];
  // The sign is printed apart from the digits because integer division drops it: -30 / 60 is 0,
  // and the row must still read "-00:30".
  g_snprintf(t, sizeof t, "%s UTC, local %s (%c%02d:%02d)", u, l, minutes < 0 ? '-' : '+',
             std::abs(minutes) / 60, std::abs(minutes) % 60);
  v.text = t;
  g_free(u);
  g_free(l);
  g_date_time_unref(local);
  g_date_time_unref(utc);
  return v;
}

value_t row_ptyn(const librds_t* rds) {
  return text_value(librds_get_ptyn(rds), librds_get_text_progressive(rds, LIBRDS_TEXT_PS));
}

// One line for each open data application: its group, its code and, where the library knows one,
// its name. A group value of 0 is written as "3A" instead of being passed to group_name.
value_t row_oda(const librds_t* rds) {
  value_t v;
  uint8_t count = 0;
  const librds_oda_t* oda = librds_get_oda(rds, &count);
  for (uint8_t i = 0; i < count; i++) {
    const char* name = librds_oda_name(oda[i].aid);
    next_line(v);
    v.text +=
        (oda[i].group ? group_name(oda[i].group) : std::string("3A")) + "  " + hex4(oda[i].aid);
    if (name) v.text += std::string("  ") + name;
  }
  return v;
}

// One line for each content type that has text, starting at type 1. While there is none, a
// registered application is still reported by its group.
value_t row_rtplus(const librds_t* rds) {
  value_t v;
  const librds_rtplus_t* r = librds_get_rtplus(rds);
  for (int type = 1; type < LIBRDS_RTPLUS_TYPES; type++) {
    uint16_t text[LIBRDS_RT_LENGTH + 1];
    const int n = librds_get_rtplus_text(rds, static_cast<uint8_t>(type), text, G_N_ELEMENTS(text));
    if (n <= 0) continue;
    gunichar chars[LIBRDS_RT_LENGTH];
    // glib converts from 32-bit characters, so the 16-bit ones are widened first. No terminator is
    // needed, as the length is passed along.
    for (int i = 0; i < n; i++) chars[i] = text[i];
    char* utf8 = g_ucs4_to_utf8(chars, n, nullptr, nullptr, nullptr);
    const char* name = librds_rtplus_type_name(static_cast<uint8_t>(type));
    next_line(v);
    // A failed conversion returns null, which must not be appended to a std::string; the line then
    // has only its type.
    v.text +=
        (name ? std::string(name) : "Type " + std::to_string(type)) + ": " + (utf8 ? utf8 : "");
    g_free(utf8);
  }
  if (v.text.empty() && r->registered) v.text = "registered in " + group_name(r->group);
  return v;
}

// One line per network, led by its PI. The other parts are added only as far as they are known, so
// lines can differ in length.
value_t row_eon(const librds_t* rds) {
  value_t v;
  uint8_t count = 0;
  const librds_eon_t* on = librds_get_eon(rds, &count);
  for (uint8_t i = 0; i < count; i++) {
    next_line(v);
    v.text += hex4(on[i].pi);
    if (librds_string_get_available(&on[i].ps)) v.text += "  " + plain(&on[i].ps);
    if (on[i].pty != LIBRDS_UNKNOWN)
      v.text += std::string("  ") + rds_utils_pty_to_string(conf.rds.pty_set, on[i].pty);
    if (on[i].tp != LIBRDS_UNKNOWN) v.text += "  TP " + std::to_string(on[i].tp);
    if (on[i].ta != LIBRDS_UNKNOWN) v.text += "  TA " + std::to_string(on[i].ta);
    const std::string af = af_text(on[i].af);
    if (!af.empty()) v.text += "  AF " + af;
  }
  return v;
}

value_t row_groups(const librds_t* rds) {
  value_t v;
  const librds_stats_t* s = librds_get_stats(rds);
  int shown = 0;
  for (int type = 0; type < 16; type++)
    for (int version = 0; version < 2; version++) {
      if (!s->groups[type][version]) continue;
      // Six counters to a line: nothing before the first, a line break before the seventh and
      // thirteenth, two spaces before the others.
      v.text += shown && shown % 6 == 0 ? "\n" : shown ? "  " : "";
      // Type and version are packed back into the form group_name takes: type 2, version 1 gives
      // 5, shown as "2B".
      v.text += group_name(static_cast<uint8_t>(type << 1 | version)) + " " +
                std::to_string(s->groups[type][version]);
      shown++;
    }
  return v;
}

// The window is counted in groups of four blocks, the errors in blocks: 10 corrected in 50 groups
// are 10 of 200, or 5.0 %. An empty window returns early, which also avoids dividing by zero.
value_t row_errors(const librds_t* rds) {
  value_t v;
  const librds_stats_t* s = librds_get_stats(rds);
  if (!s->window_len) return v;
  const double blocks = 4.0 * s->window_len;
  char t[96];
  g_snprintf(t, sizeof t, "%.1f %% corrected, %.1f %% lost (last %u groups)",
             100.0 * s->corrected / blocks, 100.0 * s->lost / blocks, s->window_len);
  v.text = t;
  return v;
}

struct row_t {
  const char* caption;
  row_fn value;
};

// The position in this table is also the index of the row's label in details_t and its line in the
// grid, and build() picks the fixed-width rows by number. Adding or moving a row means adjusting
// those numbers. The captions double as the keys of rds_details_value and the prefixes in the
// summary.
const row_t rows[] = {
    {"PI", row_pi},
    {"PS", row_ps},
    {"PTY", row_pty},
    {"Flags", row_flags},
    {"ECC", row_ecc},
    {"AF", row_af},
    {"RadioText A", row_rt_a},
    {"RadioText B", row_rt_b},
    {"Clock time", row_ct},
    {"PTYN", row_ptyn},
    {"Open data", row_oda},
    {"RT+", row_rtplus},
    {"Other networks", row_eon},
    {"Groups", row_groups},
    {"Block errors", row_errors},
};
constexpr int ROWS = G_N_ELEMENTS(rows);

// GTK owns the widgets; these pointers are valid only until the window's destroy signal, which
// resets them all.
struct details_t {
  GtkWidget* window = nullptr;
  GtkWidget* values[ROWS] = {};
  GtkWidget* b_copy = nullptr;
  GtkWidget* b_record = nullptr;
  GtkWidget* l_record = nullptr;
  guint timer = 0;
  // May be set while the window is closed.
  bool dirty = false;
};

details_t d;

void set_label(GtkWidget* label, const value_t& v) {
  // Only a changed value is set: the toolkit lays out again on every set.
  const std::string& shown = v.markup.empty() ? v.text : v.markup;
  const bool markup = !v.markup.empty();
  // This returns the string as it was set, markup included, so it can be compared directly. The
  // markup flag is compared too, since the same characters look different as text and as markup.
  const char* now = gtk_label_get_label(GTK_LABEL(label));
  if (now && shown == now && gtk_label_get_use_markup(GTK_LABEL(label)) == markup) return;
  if (markup)
    gtk_label_set_markup(GTK_LABEL(label), shown.c_str());
  else
    gtk_label_set_text(GTK_LABEL(label), shown.c_str());
}

// Brings the button and the line beside it in step with the recorder. It also serves as the
// recorder's hook, which stays installed after the window has closed, hence the first test.
void record_shown() {
  if (!d.window) return;
  // Setting the button emits "toggled", which would start or stop the recording again. The handler
  // is found by its data pointer, so its connection in build() must keep passing &d.
  g_signal_handlers_block_matched(d.b_record, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d.b_record), rds_record_active());
  g_signal_handlers_unblock_matched(d.b_record, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &d);
  const char* path = rds_record_made_path();
  char* text = rds_record_writing()  ? g_strdup_printf("Recording to %s", path)
               : rds_record_active() ? g_strdup("Recording to …")
               : path                ? g_strdup_printf("Last recording: %s", path)
                                     : g_strdup("Not recording");
  gtk_label_set_text(GTK_LABEL(d.l_record), text);
  g_free(text);
}

// The recorder decides what is shown, not the click: a start that did not take effect leaves the
// button released again.
void record_toggled(GtkToggleButton* button, gpointer) {
  if (gtk_toggle_button_get_active(button))
    rds_record_start();
  else
    rds_record_stop();
  record_shown();
}

void copy_clicked(GtkButton*, gpointer) {
  char* summary = rds_details_summary();
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), summary, -1);
  // The clipboard has made its own copy by now.
  g_free(summary);
  ui_status(1500, "RDS details copied to the clipboard.");
}

gboolean refresh_timer(gpointer) {
  rds_details_refresh();
  return G_SOURCE_CONTINUE;
}

// Runs however the window goes: by its close button, by rds_details_close or along with the main
// window. The timer is removed first, because the reset forgets its id. After the reset the next
// open builds a new window.
void destroyed(GtkWidget*, gpointer) {
  if (d.timer) g_source_remove(d.timer);
  d = details_t{};
}

// Escape is tested first and so never reaches rds_details_key. With the window open, the
// configured key closes it there.
gboolean key_pressed(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_Escape || rds_details_key(event->keyval)) {
    if (event->keyval == GDK_KEY_Escape) rds_details_close();
    return TRUE;
  }
  return FALSE;
}

// Takes a finished button, so that plain and toggle buttons share it, and returns it for use in
// one expression.
GtkWidget* icon_button(GtkWidget* button, const char* icon, const char* tooltip) {
  gtk_button_set_image(GTK_BUTTON(button),
                       gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_LARGE_TOOLBAR));
  gtk_widget_set_tooltip_text(button, tooltip);
  return button;
}

// Expects that no window exists. The widgets must all be in place before the hook, the timer and
// the first refresh at the end, which use them.
void build() {
  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(d.window), "RDS details");
  gtk_window_set_default_size(GTK_WINDOW(d.window), 680, 660);
  if (ui.window) {
    gtk_window_set_transient_for(GTK_WINDOW(d.window), GTK_WINDOW(ui.window));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(d.window), TRUE);
  }
  g_signal_connect(d.window, "destroy", G_CALLBACK(destroyed), nullptr);
  g_signal_connect(d.window, "key-press-event", G_CALLBACK(key_pressed), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  gtk_container_add(GTK_CONTAINER(d.window), box);

  GtkWidget* tools = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(box), tools, FALSE, FALSE, 0);
  d.b_copy = icon_button(gtk_button_new(), "edit-copy", "Copy a summary to the clipboard");
  g_signal_connect(d.b_copy, "clicked", G_CALLBACK(copy_clicked), nullptr);
  gtk_box_pack_start(GTK_BOX(tools), d.b_copy, FALSE, FALSE, 0);
  d.b_record = icon_button(gtk_toggle_button_new(), "media-record",
                           "Record the received groups (RDS Spy log)");
  g_signal_connect(d.b_record, "toggled", G_CALLBACK(record_toggled), &d);
  gtk_box_pack_start(GTK_BOX(tools), d.b_record, FALSE, FALSE, 0);
  d.l_record = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(d.l_record), 0);
  // Shortens a long path at its front, so the file name stays readable.
  gtk_label_set_ellipsize(GTK_LABEL(d.l_record), PANGO_ELLIPSIZE_START);
  gtk_box_pack_start(GTK_BOX(tools), d.l_record, TRUE, TRUE, 0);

  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  gtk_container_add(GTK_CONTAINER(scroll), grid);
  for (int i = 0; i < ROWS; i++) {
    GtkWidget* caption = gtk_label_new(nullptr);
    char* markup = g_markup_printf_escaped("<b>%s</b>", rows[i].caption);
    gtk_label_set_markup(GTK_LABEL(caption), markup);
    g_free(markup);
    gtk_label_set_xalign(GTK_LABEL(caption), 1);
    gtk_label_set_yalign(GTK_LABEL(caption), 0);
    gtk_grid_attach(GTK_GRID(grid), caption, 0, i, 1, 1);
    d.values[i] = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(d.values[i]), 0);
    gtk_label_set_selectable(GTK_LABEL(d.values[i]), TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(d.values[i]), TRUE);
    gtk_widget_set_hexpand(d.values[i], TRUE);
    // Selectable labels would otherwise take part in keyboard focus.
    gtk_widget_set_can_focus(d.values[i], FALSE);
    gtk_grid_attach(GTK_GRID(grid), d.values[i], 1, i, 1, 1);
  }
  // The decoder's PS and RadioText fonts: a fixed width keeps positions aligned.
  for (int i : {1, 6, 7, 9}) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_family_new("DejaVu Sans Mono"));
    gtk_label_set_attributes(GTK_LABEL(d.values[i]), attrs);
    // The label holds its own reference to the list.
    pango_attr_list_unref(attrs);
  }
  rds_record_changed_hook = record_shown;
  record_shown();
  d.timer = g_timeout_add(REFRESH_MS, refresh_timer, nullptr);
  // A refresh does nothing without the flag, and the new labels would stay blank until the next
  // change.
  d.dirty = true;
  rds_details_refresh();
  gtk_widget_show_all(d.window);
}

}  // namespace

void rds_details_open() {
  if (!d.window) build();
  gtk_window_present(GTK_WINDOW(d.window));
}

void rds_details_close() {
  // The destroy signal does the rest of the cleaning up.
  if (d.window) gtk_widget_destroy(d.window);
}

GtkWidget* rds_details_window() { return d.window; }

// A key of 0 or less turns the shortcut off. The pressed key is raised to upper case, so Shift and
// Caps Lock make no difference, but the configured one is compared as it is and has to be an
// upper-case value.
bool rds_details_key(guint keyval) {
  if (conf.rds_details.key <= 0 || gdk_keyval_to_upper(keyval) != (guint)conf.rds_details.key)
    return false;
  if (d.window)
    rds_details_close();
  else
    rds_details_open();
  return true;
}

// The click arrives at another widget, so its position is converted to the indicator's coordinates
// and tested against its size. Returning FALSE leaves the event to other handlers.
gboolean rds_details_indicator_press(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1 || !ui.l_rds ||
      !gtk_widget_is_drawable(ui.l_rds))
    return FALSE;
  // The event's own window belongs to the widget that received it.
  gpointer owner = nullptr;
  if (event->window) gdk_window_get_user_data(event->window, &owner);
  if (!GTK_IS_WIDGET(owner)) return FALSE;
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(owner), ui.l_rds, (int)event->x, (int)event->y,
                                        &x, &y))
    return FALSE;
  GtkAllocation a;
  gtk_widget_get_allocation(ui.l_rds, &a);
  // The far edges are excluded: a width of 40 accepts x from 0 to 39.
  if (x < 0 || y < 0 || x >= a.width || y >= a.height) return FALSE;
  rds_details_open();
  return TRUE;
}

// The caption has to match exactly; an unknown one gives null.
GtkWidget* rds_details_value(const char* caption) {
  for (int i = 0; i < ROWS; i++)
    if (strcmp(rows[i].caption, caption) == 0) return d.values[i];
  return nullptr;
}

GtkWidget* rds_details_copy_button() { return d.b_copy; }
GtkWidget* rds_details_record_button() { return d.b_record; }
GtkWidget* rds_details_record_label() { return d.l_record; }

// Cheap enough for every callback: any number of calls between two timer ticks lead to one
// refresh.
void rds_details_dirty() { d.dirty = true; }

void rds_details_refresh() {
  // Without a decoder the flag stays set, so the change is shown once there is one.
  if (!d.window || !d.dirty || !tuner.rds) return;
  d.dirty = false;
  for (int i = 0; i < ROWS; i++) set_label(d.values[i], rows[i].value(tuner.rds));
}

// Uses the plain text of the rows, never the markup, and skips blank rows. The values are read
// afresh, whatever the window shows.
char* rds_details_summary() {
  GString* out = g_string_new(nullptr);
  if (tuner.freq) g_string_append_printf(out, "Frequency: %.3f MHz\n", tuner_get_freq() / 1000.0);
  for (const row_t& row : rows) {
    const value_t v = tuner.rds ? row.value(tuner.rds) : value_t{};
    if (v.text.empty()) continue;
    // Lists continue indented under their caption.
    std::string text = v.text;
    // The indent goes in behind each line break: "a\nb" becomes "a\n  b". The step of 2 moves the
    // search past the break just handled, which would otherwise be found again forever.
    for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 2)
      text.insert(p + 1, "  ");
    g_string_append_printf(out, "%s: %s\n", row.caption, text.c_str());
  }
  // FALSE hands the character buffer to the caller and frees only the wrapper.
  return g_string_free(out, FALSE);
}
