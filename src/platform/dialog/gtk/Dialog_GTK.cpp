#include "platform/dialog/gtk/Dialog_GTK.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog/gtk/Dialog_GTKLibrary.h"
#include "platform/dialog/gtk/Dialog_GTKText.h"
#include "platform/dialog/gtk/Dialog_GTKTextArea.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

const char* Or(const char* text, const char* fallback) { return text && *text ? text : fallback; }

// One dialog on screen and the widgets its answer is read from.
struct Built {
  DialogKind kind = DialogKind::Message;
  GtkWidget* dialog = nullptr;
  GtkTextBuffer* text = nullptr;  // the message, prompt or report
  GtkWidget* textBox = nullptr;   // the scrolled part that shows it
  GtkWidget* label = nullptr;     // the text's widget where it is drawn as a label
  std::vector<GtkWidget*> entries;
};

// A text typed into an entry holds at most this many characters.
constexpr gint kEntryCharacters = 4096;

// The work area of the monitor the pointer is on, where a centred dialog opens.
GdkRectangle WorkArea() {
  GdkRectangle area{0, 0, 640, 480};
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return area;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  gint x = 0, y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

GtkWidget* NewDialog(const char* caption) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), Dialog_GTKText(caption).c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
  return dialog;
}

GtkWidget* Content(GtkWidget* dialog) { return gtk_dialog_get_content_area(GTK_DIALOG(dialog)); }

// A text of any length, so that neither a long text nor a long word pushes the dialog's buttons
// off the screen or keeps it from showing.
void AddText(Built& b, const char* text, const DialogTextStyle& style) {
  DialogTextArea area = Dialog_GTKTextArea(text, style, WorkArea());
  gtk_box_pack_start(GTK_BOX(Content(b.dialog)), area.box, TRUE, TRUE, 6);
  b.text = area.buffer;
  b.textBox = area.box;
  if (!style.field) b.label = area.view;
}

// Space in a label's text answers as on the dialog's default button.
gboolean SpaceActivatesDefault(GtkWidget* view, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Space) return FALSE;
  return gtk_window_activate_default(GTK_WINDOW(gtk_widget_get_toplevel(view)));
}

// The button of that answer answers Return and, while it holds the keyboard, Space as well; the
// keyboard starts on `focus` (that button when null).
void SetDefault(Built& b, int response, GtkWidget* focus = nullptr) {
  gtk_dialog_set_default_response(GTK_DIALOG(b.dialog), response);
  gtk_widget_grab_focus(focus ? focus : gtk_dialog_get_widget_for_response(GTK_DIALOG(b.dialog), response));
  // A click into a label's text puts the keyboard there (to select, copy or scroll it): Space
  // still answers as on the button that held it.
  if (!focus && b.label) g_signal_connect(b.label, "key-press-event", G_CALLBACK(SpaceActivatesDefault), nullptr);
}

GtkWidget* NewEntry(const char* text, bool visible) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), Dialog_GTKText(text).c_str());
  gtk_entry_set_visibility(GTK_ENTRY(entry), visible);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  return entry;
}

Built BuildDialog(DialogKind kind, const char* caption, const char* text, const char* defaultText,
                  const char* password) {
  Built b;
  b.kind = kind;
  switch (kind) {
    case DialogKind::Message:
      b.dialog = NewDialog(caption);
      AddText(b, text, {});
      gtk_dialog_add_button(GTK_DIALOG(b.dialog), "OK", GTK_RESPONSE_OK);
      SetDefault(b, GTK_RESPONSE_OK);
      break;
    case DialogKind::Question:
      b.dialog = NewDialog(caption);
      AddText(b, text, {.centred = true});
      gtk_dialog_add_button(GTK_DIALOG(b.dialog), "Yes", GTK_RESPONSE_YES);
      gtk_dialog_add_button(GTK_DIALOG(b.dialog), "No", GTK_RESPONSE_NO);
      SetDefault(b, GTK_RESPONSE_YES);
      break;
    case DialogKind::Input: {
      b.dialog = NewDialog(caption);
      AddText(b, text, {});
      GtkWidget* entry = NewEntry(defaultText, true);
      gtk_entry_set_max_length(GTK_ENTRY(entry), kEntryCharacters);
      gtk_box_pack_start(GTK_BOX(Content(b.dialog)), entry, FALSE, FALSE, 6);
      b.entries.push_back(entry);
      gtk_dialog_add_button(GTK_DIALOG(b.dialog), "OK", GTK_RESPONSE_OK);
      gtk_dialog_add_button(GTK_DIALOG(b.dialog), "Cancel", GTK_RESPONSE_CANCEL);
      SetDefault(b, GTK_RESPONSE_OK, entry);
      break;
    }
    case DialogKind::Login: {
      b.dialog = NewDialog(Or(caption, "Login"));
      GtkWidget* grid = gtk_grid_new();
      gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
      gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
      GtkWidget* user = NewEntry(text, true);
      GtkWidget* secret = NewEntry(password, false);
      gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Username"), 0, 0, 1, 1);
      gtk_grid_attach(GTK_GRID(grid), user, 1, 0, 1, 1);
      gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Password"), 0, 1, 1, 1);
      gtk_grid_attach(GTK_GRID(grid), secret, 1, 1, 1, 1);
      gtk_box_pack_start(GTK_BOX(Content(b.dialog)), grid, TRUE, TRUE, 6);
      b.entries = {user, secret};
      gtk_dialog_add_button(GTK_DIALOG(b.dialog), "OK", GTK_RESPONSE_OK);
      gtk_dialog_add_button(GTK_DIALOG(b.dialog), "Cancel", GTK_RESPONSE_CANCEL);
      SetDefault(b, GTK_RESPONSE_OK, user);
      break;
    }
    default:
      break;
  }
  return b;
}

// Which answers close which dialog: the input and login dialogs close on OK and on Cancel (the
// window's close button counts as Cancel); the question only on Yes or No, the message on OK.
bool Closes(DialogKind kind, int response) {
  switch (kind) {
    case DialogKind::Message:
      return response == GTK_RESPONSE_OK;
    case DialogKind::Question:
      return response == GTK_RESPONSE_YES || response == GTK_RESPONSE_NO;
    default:
      return true;
  }
}

DialogAnswer AnswerOf(const Built& b, int response) {
  DialogAnswer answer;
  answer.ok = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  if (answer.ok && !b.entries.empty()) answer.text = gtk_entry_get_text(GTK_ENTRY(b.entries[0]));
  if (answer.ok && b.entries.size() > 1) answer.password = gtk_entry_get_text(GTK_ENTRY(b.entries[1]));
  return answer;
}

// The password must not outlive the dialog in its entry.
void Destroy(Built& b) {
  for (GtkWidget* entry : b.entries) gtk_entry_set_text(GTK_ENTRY(entry), "");
  if (b.dialog) gtk_widget_destroy(b.dialog);
  b = Built();
}

// The response of a player who leaves the dialog: it closes every kind.
int LeavingResponse(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message:
      return GTK_RESPONSE_OK;
    case DialogKind::Question:
      return GTK_RESPONSE_NO;
    case DialogKind::Error:
      return kErrorAbort;
    default:
      return GTK_RESPONSE_CANCEL;
  }
}

// While it lives, the program's stop notice closes the dialog as a player leaving it would: a
// dialog must not keep a program that is asked to stop waiting for someone to answer.
class StopWatch {
 public:
  explicit StopWatch(const Built& built) : m_dialog(built.dialog), m_response(LeavingResponse(built.kind)) {
    const int notice = DialogService_StopNotice();
    if (notice >= 0) m_source = g_unix_fd_add(notice, G_IO_IN, OnNotice, this);
  }
  ~StopWatch() {
    if (m_source) g_source_remove(m_source);
  }
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;

 private:
  static gboolean OnNotice(gint, GIOCondition, gpointer data) {
    auto* watch = static_cast<StopWatch*>(data);
    watch->m_source = 0;
    gtk_dialog_response(GTK_DIALOG(watch->m_dialog), watch->m_response);
    return G_SOURCE_REMOVE;  // the notice stays readable
  }

  GtkWidget* m_dialog;
  int m_response;
  guint m_source = 0;
};

class Driver : public IDialogDriver {
 public:
  explicit Driver(Built& built) : m_b(built) {}
  void Type(int entry, const char* text) override {
    if (entry >= 0 && entry < static_cast<int>(m_b.entries.size()))
      gtk_entry_set_text(GTK_ENTRY(m_b.entries[entry]), text ? text : "");
  }
  std::string EntryText(int entry) const override {
    if (entry < 0 || entry >= static_cast<int>(m_b.entries.size())) return "";
    return gtk_entry_get_text(GTK_ENTRY(m_b.entries[entry]));
  }
  std::string Title() const override {
    const char* title = gtk_window_get_title(GTK_WINDOW(m_b.dialog));
    return title ? title : "";
  }
  std::string Text() const override { return m_b.text ? Dialog_GTKGetText(m_b.text) : std::string(); }
  void Answer(bool ok) override { Press(ResponseOf(ok)); }
  void Press(int command) override { gtk_dialog_response(GTK_DIALOG(m_b.dialog), command); }
  void ProcessEvents() override {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  DialogScreenArea MonitorArea() const override {
    GdkWindow* window = Shown(m_b.dialog);
    if (!window) return {};
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
    if (!monitor) return {};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
  }
  DialogScreenArea WindowArea() const override {
    GdkWindow* window = Shown(m_b.dialog);
    if (!window) return {};
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    return {frame.x, frame.y, frame.width, frame.height};
  }
  DialogScreenArea TextArea() const override { return OnScreen(m_b.textBox); }
  DialogScreenArea AnswerButton(bool ok) const override { return CommandButton(ResponseOf(ok)); }
  DialogScreenArea CommandButton(int command) const override {
    return OnScreen(gtk_dialog_get_widget_for_response(GTK_DIALOG(m_b.dialog), command));
  }
  int TextHeight() const override {
    if (!m_b.textBox) return 0;
    return static_cast<int>(
        gtk_adjustment_get_upper(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(m_b.textBox))));
  }

 private:
  int ResponseOf(bool ok) const {
    switch (m_b.kind) {
      case DialogKind::Question:
        return ok ? GTK_RESPONSE_YES : GTK_RESPONSE_NO;
      case DialogKind::OpenFile:
      case DialogKind::SaveFile:
        return ok ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL;
      default:
        return ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL;
    }
  }
  // The widget's window when it is on the screen.
  static GdkWindow* Shown(GtkWidget* widget) {
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    return window && gdk_window_is_viewable(window) ? window : nullptr;
  }
  static DialogScreenArea OnScreen(GtkWidget* widget) {
    if (!widget || !gtk_widget_get_mapped(widget)) return {};
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = Shown(top);
    gint x = 0, y = 0, originX = 0, originY = 0;
    if (!window || !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return {};
    gdk_window_get_origin(window, &originX, &originY);
    return {originX + x, originY + y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
  }

  Built& m_b;
};

// An asynchronous dialog: asked for by OpenModeless, which returns at once, made and shown by the
// next Pump, and on screen until answered.
struct ModelessState {
  DialogKind kind = DialogKind::Message;
  std::string caption, text, defaultText, password;
  Built built;  // no dialog yet until made
  IDialogService::Completion done;

  ModelessState() = default;
  ModelessState(const ModelessState&) = delete;
  ModelessState& operator=(const ModelessState&) = delete;
  // The login's password must not stay behind in freed memory.
  ~ModelessState() { WipePassword(); }
  void WipePassword() {
    volatile char* p = password.data();
    for (size_t i = 0; i < password.size(); ++i) p[i] = 0;
    password.clear();
  }
};

}  // namespace

struct GtkDialogService::Impl {
  std::function<void(IDialogDriver&)> driver;
  ModelessState* modeless = nullptr;

  struct DriveCall {
    Impl* impl;
    Built* built;
  };

  // The driver runs from the dialog's own loop, once it is on screen.
  void ScheduleDriver(Built& built) {
    if (!driver) return;
    auto* call = new DriveCall{this, &built};
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* c = static_cast<DriveCall*>(data);
          Driver d(*c->built);
          if (c->built->dialog && c->impl->driver) c->impl->driver(d);
          delete c;
          return G_SOURCE_REMOVE;
        },
        call);
  }

  int RunUntilClosed(Built& built) {
    gtk_widget_show_all(built.dialog);
    ScheduleDriver(built);
    StopWatch watch(built);
    int response;
    do {
      response = gtk_dialog_run(GTK_DIALOG(built.dialog));
    } while (!Closes(built.kind, response));
    return response;
  }

  DialogAnswer RunModal(DialogKind kind, const char* caption, const char* text, const char* defaultText,
                        const char* password) {
    if (DialogService_StopRequested()) return DialogAnswer();
    Built built = BuildDialog(kind, caption, text, defaultText, password);
    gtk_window_set_modal(GTK_WINDOW(built.dialog), TRUE);
    int response = RunUntilClosed(built);
    DialogAnswer answer = AnswerOf(built, response);
    Destroy(built);
    Flush();
    return answer;
  }

  DialogAnswer ChooseFile(const FileDialogRequest& request, bool save) {
    if (DialogService_StopRequested()) return DialogAnswer();
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = Or(request.title.c_str(), save ? "Save As" : "Open");
    Built built;
    built.kind = save ? DialogKind::SaveFile : DialogKind::OpenFile;
    built.dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                               save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(built.dialog);
    for (const FileFilter& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.description.c_str());
      size_t start = 0;
      while (start <= f.patterns.size()) {
        size_t end = f.patterns.find(';', start);
        if (end == std::string::npos) end = f.patterns.size();
        std::string pattern = f.patterns.substr(start, end - start);
        while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
        while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
        if (!pattern.empty()) gtk_file_filter_add_pattern(filter, pattern.c_str());
        start = end + 1;
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    if (save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!request.defaultName.empty()) gtk_file_chooser_set_current_name(chooser, request.defaultName.c_str());
    } else if (!request.defaultName.empty()) {
      gtk_file_chooser_set_filename(chooser, request.defaultName.c_str());
    }
    gtk_window_set_modal(GTK_WINDOW(built.dialog), TRUE);
    int response = RunUntilClosed(built);
    DialogAnswer answer;
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* name = gtk_file_chooser_get_filename(chooser);
      if (name) {
        answer.ok = true;
        answer.text = name;
        g_free(name);
      }
    }
    Destroy(built);
    Flush();
    return answer;
  }

  // Makes and shows the asked-for asynchronous dialog.
  void MakeModeless() {
    ModelessState* state = modeless;
    if (!state || state->built.dialog) return;
    state->built = BuildDialog(state->kind, state->caption.c_str(), state->text.c_str(), state->defaultText.c_str(),
                               state->password.c_str());
    state->WipePassword();
    g_signal_connect(state->built.dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                       auto* impl = static_cast<GtkDialogService::Impl*>(data);
                       ModelessState* s = impl->modeless;
                       if (!s || !Closes(s->built.kind, response)) return;
                       DialogAnswer answer = AnswerOf(s->built, response);
                       impl->modeless = nullptr;
                       Completion finish = std::move(s->done);
                       Destroy(s->built);
                       delete s;
                       finish(answer);
                     }),
                     this);
    // The window's close button must not destroy a dialog that stays open.
    g_signal_connect(state->built.dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
    gtk_widget_show_all(state->built.dialog);
    ScheduleDriver(state->built);
  }

  // Lets the closed dialog disappear before the game draws again.
  static void Flush() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
};

GtkDialogService::GtkDialogService() : m_impl(std::make_unique<Impl>()) {}

GtkDialogService::~GtkDialogService() {
  if (m_impl->modeless) {
    if (m_impl->modeless->built.dialog) Destroy(m_impl->modeless->built);
    delete m_impl->modeless;
  }
}

void GtkDialogService::SetDriver(std::function<void(IDialogDriver&)> driver) { m_impl->driver = std::move(driver); }

bool GtkDialogService::ShowMessage(const char* caption, const char* text) {
  // A message nobody is shown is not lost: the caller writes it out.
  if (DialogService_StopRequested() || !Dialog_GTK_Init()) return false;
  m_impl->RunModal(DialogKind::Message, caption, text, nullptr, nullptr);
  return true;
}

bool GtkDialogService::AskQuestion(const char* caption, const char* text) {
  if (!Dialog_GTK_Init()) return false;
  return m_impl->RunModal(DialogKind::Question, caption, text, nullptr, nullptr).ok;
}

DialogAnswer GtkDialogService::AskInput(const char* caption, const char* prompt, const char* defaultText) {
  if (!Dialog_GTK_Init()) return DialogAnswer();
  return m_impl->RunModal(DialogKind::Input, caption, prompt, defaultText, nullptr);
}

DialogAnswer GtkDialogService::AskLogin(const char* userName, const char* password) {
  if (!Dialog_GTK_Init()) return DialogAnswer();
  return m_impl->RunModal(DialogKind::Login, "Login", userName, nullptr, password);
}

DialogAnswer GtkDialogService::ChooseOpenFile(const FileDialogRequest& request) {
  if (!Dialog_GTK_Init()) return DialogAnswer();
  return m_impl->ChooseFile(request, false);
}

DialogAnswer GtkDialogService::ChooseSaveFile(const FileDialogRequest& request) {
  if (!Dialog_GTK_Init()) return DialogAnswer();
  DialogAnswer answer = m_impl->ChooseFile(request, true);
  // Only a plain extension can be added to a name: a list of patterns gives its first one.
  std::string extension = request.defaultExtension.substr(0, request.defaultExtension.find(';'));
  if (answer.ok && !extension.empty() && extension.find_first_of("*?/") == std::string::npos) {
    size_t slash = answer.text.rfind('/');
    std::string base = answer.text.substr(slash == std::string::npos ? 0 : slash + 1);
    if (base.find('.') == std::string::npos) answer.text += "." + extension;
  }
  return answer;
}

int GtkDialogService::RunErrorDialog(IErrorDialogProcedure& procedure) {
  if (DialogService_StopRequested()) return procedure.Command(kErrorAbort);
  if (!Dialog_GTK_Init()) return -1;
  Built built;
  built.kind = DialogKind::Error;
  built.dialog = NewDialog("Code Error...");
  gtk_window_set_default_size(GTK_WINDOW(built.dialog), 640, 400);
  AddText(built, procedure.Text(), {.monospace = true, .field = true});
  gtk_dialog_add_button(GTK_DIALOG(built.dialog), "Copy", kErrorCopy);
  gtk_dialog_add_button(GTK_DIALOG(built.dialog), "Clear", kErrorClear);
  gtk_dialog_add_button(GTK_DIALOG(built.dialog), "Abort", kErrorAbort);
  GtkWidget* ignore = gtk_dialog_add_button(GTK_DIALOG(built.dialog), "Ignore", kErrorIgnore);
  // Return lets the game go on where it can, and ends it only where nothing else can.
  SetDefault(built, procedure.AllowIgnore() ? kErrorIgnore : kErrorAbort);
  gtk_window_set_modal(GTK_WINDOW(built.dialog), TRUE);
  gtk_widget_show_all(built.dialog);
  if (!procedure.AllowIgnore()) gtk_widget_hide(ignore);
  m_impl->ScheduleDriver(built);
  int result;
  {
    StopWatch watch(built);
    for (;;) {
      int response = gtk_dialog_run(GTK_DIALOG(built.dialog));
      result = procedure.Command(response);
      if (result >= 0) break;
      if (response == kErrorClear) Dialog_GTKSetText(built.text, procedure.Text());
    }
  }
  Destroy(built);
  Impl::Flush();
  return result;
}

bool GtkDialogService::OpenModeless(DialogKind kind, const char* caption, const char* text, const char* defaultText,
                                    const char* password, Completion done) {
  if (m_impl->modeless || !done || !Dialog_GTK_Init()) return false;
  if (kind != DialogKind::Message && kind != DialogKind::Question && kind != DialogKind::Input &&
      kind != DialogKind::Login)
    return false;
  // Made by the next pump: the game's call does not wait for a long text's dialog.
  auto* state = new ModelessState;
  state->kind = kind;
  state->caption = caption ? caption : "";
  state->text = text ? text : "";
  state->defaultText = defaultText ? defaultText : "";
  state->password = password ? password : "";
  state->done = std::move(done);
  m_impl->modeless = state;
  return true;
}

// Before the first dialog GTK has not started and there is nothing to pump.
void GtkDialogService::Pump() {
  if (!Dialog_GTK_Started()) return;
  m_impl->MakeModeless();
  Impl::Flush();
}

bool GtkDialogService::HasModeless() const { return m_impl->modeless != nullptr; }

void GtkDialogService::SetClipboardText(const char* text) {
  if (!Dialog_GTK_Init()) return;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text ? text : "", -1);
  gtk_clipboard_store(clipboard);
}

namespace {
int s_gtkState = 0;  // 0 not tried, 1 ready, -1 no display, or none a player can answer on

// Opens the display GTK is to use (the one GTK would open) when it offers a keyboard, pointer or
// touch screen: a compositor without a seat offers none. Looked at before GTK starts, since GTK's
// start asks the seat for its keyboard without looking whether there is one; a display without
// input is closed again.
bool OpenDisplayWithInput() {
  GdkDisplay* display = gdk_display_open(nullptr);
  if (!display) return false;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (seat && (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_ALL) != 0) return true;
  gdk_display_close(display);
  return false;
}
}  // namespace

// A dialog on a display without input could never be answered and would hold the program for
// good: there, as without a display, none is shown (a message is written out instead).
bool Dialog_GTK_Init() {
  if (s_gtkState == 0 && !Dialog_GTK_LoadLibrary()) s_gtkState = -1;
  if (s_gtkState == 0) {
    gtk_disable_setlocale();
    // GDK takes Xlib's handler of a broken connection for the whole process, the game window's
    // connection too, and with it ends the process at once, saying nothing and leaving the exit
    // cleanup undone: the handler there was before is put back, which ends it as Xlib does.
    XIOErrorHandler before = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(before);
    // GTK takes the display opened here as its own.
    s_gtkState = OpenDisplayWithInput() && gtk_init_check(nullptr, nullptr) ? 1 : -1;
    XSetIOErrorHandler(before);
  }
  return s_gtkState == 1;
}

bool Dialog_GTK_Started() { return s_gtkState == 1; }

// GTK starts with the first dialog: started at once it would leave a hidden window of its own
// on the display for the whole game.
IDialogService* DialogService_CreateDesktop() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return nullptr;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return nullptr;
  return new GtkDialogService();
}
