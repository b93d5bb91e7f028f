#include "platform/dialog/gtk/Dialog_GTKTextArea.h"

#include <algorithm>
#include <cstdint>

#include "platform/dialog/gtk/Dialog_GTKLibrary.h"
#include "platform/dialog/gtk/Dialog_GTKText.h"

namespace {

// Pango, for each line it wraps, looks across the rest of a run of text in one style for a place
// between words before it breaks inside a word: a word of n characters cost it about n² / (the
// characters of a line), 30,000 characters minutes. The text goes into the buffer in runs of at
// most this many bytes, tagged in turn with two tags that change nothing shown, so that each run
// is shaped and broken on its own and a paragraph costs what its length does.
constexpr size_t kRunBytes = 1024;
// The area's size is measured on at most this much of the text; a longer text takes the most
// height the screen leaves.
constexpr size_t kMeasuredBytes = 16384;
// Room for the view's cursor and rounding, so that a line measured to fit is not wrapped.
constexpr int kSlack = 4;
const char* const kRunTags[2] = {"run-a", "run-b"};

// The most a dialog's text may take of the work area, leaving room for the title bar, the
// buttons and the margins, so that the whole dialog stays on the screen.
int MaxTextHeight(const GdkRectangle& area) { return std::max(48, std::min(area.height * 2 / 3, area.height - 200)); }
int MaxTextWidth(const GdkRectangle& area) { return std::max(120, std::min(area.width * 3 / 4, area.width - 80)); }

// Line breaks of engine texts are carriage returns (a report's CR LF); the view wants line feeds.
std::string ForDisplay(const char* text) {
  std::string out;
  const std::string valid = Dialog_GTKText(text);
  out.reserve(valid.size());
  for (const char* p = valid.c_str(); *p; ++p) {
    if (*p == '\r') {
      out += '\n';
      if (p[1] == '\n') ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

bool Plain(char c) { return static_cast<uint8_t>(c) < 0x80; }

// Where the run that begins at start ends: kRunBytes on, moved to lie between two plain
// characters when such a place is near (nothing joins across it: no accent, no ligature of
// another script), else to the next whole character.
size_t RunEnd(const std::string& text, size_t start) {
  const size_t end = std::min(text.size(), start + kRunBytes);
  for (size_t e = end; e < text.size() && e < end + 32; ++e)
    if (Plain(text[e - 1]) && Plain(text[e])) return e;
  size_t whole = end;
  while (whole < text.size() && (static_cast<uint8_t>(text[whole]) & 0xC0) == 0x80) ++whole;
  return whole;
}

GtkTextTag* RunTag(GtkTextBuffer* buffer, int which) {
  GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer);
  GtkTextTag* tag = gtk_text_tag_table_lookup(table, kRunTags[which]);
  return tag ? tag : gtk_text_buffer_create_tag(buffer, kRunTags[which], nullptr);
}

void FillRuns(GtkTextBuffer* buffer, const std::string& shown) {
  gtk_text_buffer_set_text(buffer, "", 0);
  GtkTextTag* tags[2] = {RunTag(buffer, 0), RunTag(buffer, 1)};
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  int which = 0;
  for (size_t start = 0; start < shown.size(); which ^= 1) {
    const size_t stop = RunEnd(shown, start);
    gtk_text_buffer_insert_with_tags(buffer, &end, shown.data() + start, static_cast<gint>(stop - start), tags[which],
                                     nullptr);
    start = stop;
  }
}

// The first part of the text, at most kMeasuredBytes, laid out as the view lays it out: the width
// of its widest line, and its height when wrapped at the width the area takes.
struct Measured {
  int width = 0, height = 0;
  bool scrolls = false;
};

Measured Measure(GtkWidget* view, const std::string& shown, const GdkRectangle& area) {
  size_t length = std::min(shown.size(), kMeasuredBytes);
  while (length < shown.size() && (static_cast<uint8_t>(shown[length]) & 0xC0) == 0x80) --length;
  PangoLayout* layout = gtk_widget_create_pango_layout(view, nullptr);
  pango_layout_set_text(layout, shown.data(), static_cast<int>(length));
  // The same runs as in the buffer, so that measuring costs what laying out does.
  PangoAttrList* runs = pango_attr_list_new();
  for (size_t start = 0; start < length;) {
    const size_t stop = std::min(RunEnd(shown, start), length);
    PangoAttribute* run = pango_attr_letter_spacing_new(0);
    run->start_index = static_cast<guint>(start);
    run->end_index = static_cast<guint>(stop);
    pango_attr_list_insert(runs, run);
    start = stop;
  }
  pango_layout_set_attributes(layout, runs);
  pango_attr_list_unref(runs);
  Measured m;
  int natural = 0, height = 0;
  pango_layout_get_pixel_size(layout, &natural, nullptr);
  m.width = std::min(natural + kSlack, MaxTextWidth(area));
  pango_layout_set_width(layout, (m.width - kSlack) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_get_pixel_size(layout, nullptr, &height);
  g_object_unref(layout);
  const int most = MaxTextHeight(area);
  m.scrolls = length < shown.size() || height + kSlack > most;
  m.height = m.scrolls ? most : height + kSlack;
  return m;
}

// A label stands on the dialog's own colour in the dialog's text colour; the view would draw
// the text in an edit field's box and colours.
void DrawAsLabel(GtkWidget* view) {
  static GtkCssProvider* const label = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        provider, "textview, textview text { background-color: transparent; background-image: none; color: inherit; }",
        -1, nullptr);
    return provider;
  }();
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(label),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

DialogTextArea Dialog_GTKTextArea(const char* text, const DialogTextStyle& style, const GdkRectangle& workArea) {
  GtkWidget* view = gtk_text_view_new();
  GtkTextView* textView = GTK_TEXT_VIEW(view);
  gtk_text_view_set_editable(textView, FALSE);
  gtk_text_view_set_cursor_visible(textView, FALSE);
  gtk_text_view_set_wrap_mode(textView, GTK_WRAP_WORD_CHAR);
  if (style.centred) gtk_text_view_set_justification(textView, GTK_JUSTIFY_CENTER);
  if (style.monospace) gtk_text_view_set_monospace(textView, TRUE);
  if (!style.field) DrawAsLabel(view);
  const std::string shown = ForDisplay(text);
  const Measured size = Measure(view, shown, workArea);
  DialogTextArea area;
  area.buffer = gtk_text_view_get_buffer(textView);
  area.view = view;
  FillRuns(area.buffer, shown);
  // A fixed size: the view lays the text out once, at one width, and the dialog never grows
  // past the screen while the view works through a long text. (A direction that never scrolls
  // would take the view's own size instead; one that may scroll would take a scroll bar's.)
  area.box = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(area.box);
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_EXTERNAL, size.scrolls ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL);
  gtk_scrolled_window_set_min_content_width(scrolled, size.width);
  gtk_scrolled_window_set_max_content_width(scrolled, size.width);
  gtk_scrolled_window_set_min_content_height(scrolled, size.height);
  gtk_scrolled_window_set_max_content_height(scrolled, size.height);
  if (style.field) gtk_scrolled_window_set_shadow_type(scrolled, GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(area.box), view);
  // An empty label takes no room and shows nothing; it keeps its buffer for a text put in later.
  if (!style.field && shown.empty()) gtk_widget_set_no_show_all(area.box, TRUE);
  return area;
}

void Dialog_GTKSetText(GtkTextBuffer* buffer, const char* text) { FillRuns(buffer, ForDisplay(text)); }

std::string Dialog_GTKGetText(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}
