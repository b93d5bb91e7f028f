// The part of a dialog that shows its text (a message, a prompt, an error report): a read-only
// text view in a scrolled window, which lays out a text of any length in a time that follows its
// length, and whose size is fixed before it is shown. It is drawn as a label (a message, a
// prompt) or as a read-only edit field (a report).
#pragma once
#include <gtk/gtk.h>

#include <string>

struct DialogTextStyle {
  bool centred = false;
  bool monospace = false;
  bool field = false;  // in an edit field's framed box; else on the dialog's own colour, as a label
};

struct DialogTextArea {
  GtkWidget* box = nullptr;  // the scrolled window, to be packed into the dialog
  GtkTextBuffer* buffer = nullptr;
  GtkWidget* view = nullptr;  // the text's own widget, inside the box
};

// The area for that text (engine line breaks, any bytes), as large as the text needs up to the
// part of the work area that leaves room for a dialog's title, buttons and margins, scrolled
// beyond that, and wrapped within a word too. The player can select and copy from it. A label
// with no text is not shown.
DialogTextArea Dialog_GTKTextArea(const char* text, const DialogTextStyle& style, const GdkRectangle& workArea);

// Puts another text into the area's buffer.
void Dialog_GTKSetText(GtkTextBuffer* buffer, const char* text);

// The buffer's whole text, with line feeds.
std::string Dialog_GTKGetText(GtkTextBuffer* buffer);
