// The debug form's window over GTK 3: the form with its menu, toolbar, watch lists and counters,
// and one window per panel with a list of text columns.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog/Dialog_DebugForm.h"
#include "platform/dialog/gtk/Dialog_GTK.h"
#include "platform/dialog/gtk/Dialog_GTKLibrary.h"
#include "platform/dialog/gtk/Dialog_GTKText.h"

namespace {

// One row of a flat menu table: BuildForm walks it in order, and an item goes into the menu opened
// by the nearest heading row above it.
struct MenuEntry {
  const char* text;  // null: a new menu follows, named by `menu`
  int command;
  const char* menu;
};

// The first row must be a heading, because BuildForm has no menu to append items to before it
// meets one. The underscore marks the letter GTK uses as the keyboard mnemonic.
const MenuEntry kMenu[] = {
    {nullptr, 0, "_Run"},      {"_Run", 32771, nullptr},     {"_Pause", 32772, nullptr},
    {"_Step", 32773, nullptr}, {"R_estart", 32774, nullptr}, {"Stop", 32775, nullptr},
    {nullptr, 0, "_Watch"},    {"_Add", 32776, nullptr},     {"C_hange", 32779, nullptr},
    {"_Delete", 32777, nullptr}, {"_Clear", 32778, nullptr}, {nullptr, 0, "_Tools"},
    {"Show _Global Variables", 32786, nullptr}, {"Show Instance Variables", 32787, nullptr},
    {"Show _Instances", 32788, nullptr},        {"Show _Messages", 32789, nullptr},
};

struct ToolButton {
  const char* text;
  int command;
};
// The same command numbers as in the menu, so a button and its menu item reach the engine as the
// same command.
const ToolButton kToolbar[] = {{"Run", 32771},          {"Pause", 32772},        {"Step", 32773},
                               {"Restart", 32774},      {"Stop", 32775},         {"Add Watch", 32776},
                               {"Change Watch", 32779}, {"Delete Watch", 32777}, {"Clear Watches", 32778}};
// Sent by the Delete key in OnKey; it must stay equal to the number of the delete entries in both
// tables.
constexpr int kDeleteWatchCommand = 32777;

// One list of text columns in a scrolled tree view.
struct ListView {
  // Both pointers are borrowed: the view belongs to its window, and the store lives as long as the
  // view that refers to it.
  GtkWidget* view = nullptr;
  GtkListStore* store = nullptr;
  std::vector<std::vector<std::string>> shown;  // the columns as last filled
  size_t logShown = 0;                           // a log list: the lines it holds
  std::vector<int> selection;                    // the selected rows as last set
};

class GtkDebugFormWindow;

// A GTK signal handler gets one data pointer; this pairs the window object with the index of the
// list or panel the signal came from.
struct Binding {
  GtkDebugFormWindow* owner;
  int panel;  // -1: the form's watch lists
};

// Control runs in a circle: Show copies a whole picture into the widgets, GTK signals turn the
// player's input into calls on the actions, and the result comes back with the next picture. The
// object must stay at one address, since the signal handlers hold pointers to it and to its
// m_bindings.
class GtkDebugFormWindow : public IDebugFormWindow {
 public:
  explicit GtkDebugFormWindow(const DebugFormActions& actions) : m_actions(actions) {
    // Slot 0 gets panel -1, the form itself, and slot i + 1 gets panel i; BuildForm and ShowPanel
    // pick their slots by this rule.
    for (int i = 0; i <= kDebugFormPanelCount; ++i) m_bindings[i] = Binding{this, i - 1};
    BuildForm();
  }

  ~GtkDebugFormWindow() override {
    // Keeps selection changes caused by tearing down the lists from being reported as the
    // player's. The events still pending are run below while the object exists.
    m_updating = true;
    for (GtkWidget*& panel : m_panels)
      if (panel) gtk_widget_destroy(panel);
    if (m_form) gtk_widget_destroy(m_form);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  void Show(const DebugFormPicture& picture) override {
    // Setting the check box or a selection emits the same signals as a click; while this flag is
    // set, OnFps and OnSelection ignore them, so a picture is not echoed back to the engine.
    m_updating = true;
    // Texts are matched to labels by position; with fewer texts than labels, the remaining labels
    // keep what they showed.
    for (size_t i = 0; i < picture.texts.size() && i < m_labels.size(); ++i)
      gtk_label_set_text(GTK_LABEL(m_labels[i]), Dialog_GTKText(picture.texts[i].c_str()).c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_fps), picture.fpsChecked);
    // Filling comes before selecting, because Select checks row numbers against the rows the store
    // holds at that moment.
    Fill(m_watches, {picture.watchExpressions, picture.watchValues});
    Select(m_watches, Rows(picture.watchSelected));
    if (picture.visible) gtk_widget_show_all(m_form);
    else gtk_widget_hide(m_form);
    for (int i = 0; i < kDebugFormPanelCount; ++i) ShowPanel(i, picture.panels[i]);
    m_updating = false;
  }

  // A panel that has not been shown yet has no window and gives false; one that was shown and then
  // hidden still has its window and so gives a rectangle.
  bool PanelRectangle(int panel, DebugFormRectangle* out) const override {
    if (panel < 0 || panel >= kDebugFormPanelCount || !m_panels[panel]) return false;
    return RectangleOf(m_panels[panel], out);
  }

  bool FormRectangle(DebugFormRectangle* out) const override { return RectangleOf(m_form, out); }

  // Runs whatever is pending in GTK's main loop, which other GTK windows of the process share; the
  // actions are called from inside this loop.
  void Pump() override {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  // Reads the text back from the GTK store rather than from the last picture, so it reports what
  // the widget really holds. A negative panel means the form, and `list` is a column number; on
  // false, `rows` is left untouched.
  bool ShownRows(int panel, int list, std::vector<std::string>* rows) const override {
    GtkWidget* window = panel < 0 ? m_form : panel < kDebugFormPanelCount ? m_panels[panel] : nullptr;
    if (!window || !gtk_widget_get_visible(window)) return false;
    GtkTreeModel* model = GTK_TREE_MODEL(panel < 0 ? m_watches.store : m_lists[panel].store);
    if (list < 0 || list >= gtk_tree_model_get_n_columns(model)) return false;
    rows->clear();
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
      gchar* text = nullptr;
      gtk_tree_model_get(model, &iter, list, &text, -1);
      // GTK hands out a copy of the cell's text, which must be freed here; a cell without text
      // comes back as null and becomes an empty string.
      rows->push_back(text ? text : "");
      g_free(text);
    }
    return true;
  }

  bool SelectedRows(int panel, std::vector<int>* rows) const override {
    GtkWidget* window = panel < 0 ? m_form : panel < kDebugFormPanelCount ? m_panels[panel] : nullptr;
    if (!window || !gtk_widget_get_visible(window)) return false;
    const ListView& list = panel < 0 ? m_watches : m_lists[panel];
    *rows = SelectedRowsOf(gtk_tree_view_get_selection(GTK_TREE_VIEW(list.view)));
    return true;
  }

  // Sends two made-up clicks through GTK's normal event handling, so selection and activation
  // arrive by the same handlers as real ones. True means the clicks were delivered, not that an
  // action followed.
  bool DoubleClickRow(int panel, int row, const std::function<void()>& between) override {
    GtkWidget* window = panel < 0 ? m_form : panel < kDebugFormPanelCount ? m_panels[panel] : nullptr;
    if (!window || !gtk_widget_get_visible(window)) return false;
    GtkTreeView* view = GTK_TREE_VIEW((panel < 0 ? m_watches : m_lists[panel]).view);
    GdkWindow* bin = gtk_tree_view_get_bin_window(view);
    // The bin window, where the rows are drawn, exists only once the view is realized; without it
    // there is nothing to click on.
    if (!bin || row < 0 || row >= gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr)) return false;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
    gtk_tree_path_free(path);
    // GTK gives a height of 0 for a row that is not displayed.
    if (cell.height <= 0) return false;
    // The pointer stays where the player saw the row.
    const double x = cell.x + cell.width / 2.0, y = cell.y + cell.height / 2.0;
    for (int click = 0; click < 2; ++click) {
      // Lets the caller do work between the two clicks, such as showing a new picture, to check
      // that a double click survives it.
      if (click == 1 && between) between();
      for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = bin;  // borrowed: taken back before the event is freed
        event->button.send_event = TRUE;
        // Each event is one millisecond after the one before, which keeps the second press well
        // within GTK's double-click time.
        event->button.time = ++m_eventTime;
        event->button.x = x;
        event->button.y = y;
        event->button.button = 1;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(bin))));
        gtk_main_do_event(event);
        // Freeing an event releases a reference on its window; none was taken for this one, so the
        // pointer is cleared first.
        event->button.window = nullptr;
        gdk_event_free(event);
      }
    }
    return true;
  }

 private:
  static std::vector<int> SelectedRowsOf(GtkTreeSelection* selection) {
    std::vector<int> rows;
    GList* paths = gtk_tree_selection_get_selected_rows(selection, nullptr);
    for (GList* p = paths; p; p = p->next) {
      int* indices = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(p->data));
      // The lists are flat, so the first index of a path is the row number.
      if (indices) rows.push_back(indices[0]);
    }
    // The caller owns both the list and each path in it; an empty selection gives a null list,
    // which is fine to free.
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return rows;
  }

  // Turns position and size into edges: a window at 100, 50 of size 420 by 320 gives left 100, top
  // 50, right 520, bottom 370.
  static bool RectangleOf(GtkWidget* window, DebugFormRectangle* out) {
    if (!window) return false;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    *out = DebugFormRectangle{x, y, x + width, y + height};
    return true;
  }

  // Serves both menu items and toolbar buttons: BuildForm stores the command number on each widget
  // under the key "command", and it is read back here.
  static void OnCommand(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<GtkDebugFormWindow*>(data);
    int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "command"));
    if (self->m_actions.command) self->m_actions.command(command);
  }

  static void OnActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    int* indices = gtk_tree_path_get_indices(path);
    if (indices && b->owner->m_actions.activate) b->owner->m_actions.activate(b->panel, indices[0]);
  }

  // Reports a selection made by the player; changes made by Show or by the destructor are dropped
  // through m_updating.
  static void OnSelection(GtkTreeSelection* selection, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->owner->m_updating) return;
    std::vector<int> rows = SelectedRowsOf(selection);
    // What the player selected is what the list shows: the next picture need not set it again.
    (b->panel < 0 ? b->owner->m_watches : b->owner->m_lists[b->panel]).selection = rows;
    const DebugFormActions& a = b->owner->m_actions;
    // The mode set in NewList decides the callback: a multiple-selection list passes all its rows,
    // a single-selection one passes its row, or -1 when nothing is selected.
    if (gtk_tree_selection_get_mode(selection) == GTK_SELECTION_MULTIPLE) {
      if (a.selectRows) a.selectRows(b->panel, rows);
    } else if (a.select) {
      a.select(b->panel, rows.empty() ? -1 : rows[0]);
    }
  }

  // TRUE ends GTK's handling of the key; other keys return FALSE, so the tree view's own
  // navigation goes on working.
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    const DebugFormActions& a = b->owner->m_actions;
    if (b->panel < 0 && event->keyval == GDK_KEY_Delete && a.command) {
      a.command(kDeleteWatchCommand);
      return TRUE;
    }
    bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    // Both letter cases are tested because Shift or Caps Lock changes the key value GTK reports.
    if (b->panel == 2 && ctrl && (event->keyval == GDK_KEY_c || event->keyval == GDK_KEY_C) && a.copyMessages) {
      a.copyMessages();
      return TRUE;
    }
    return FALSE;
  }

  // Reduces a wheel event to one step, 1 for up and -1 for down, whatever the size of a smooth
  // scroll: a delta_y of -0.2 and one of -3 both give 1. A purely sideways scroll gives 0 and is
  // left to GTK.
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    int turn = 0;
    if (event->direction == GDK_SCROLL_UP) turn = 1;
    else if (event->direction == GDK_SCROLL_DOWN) turn = -1;
    else if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0) turn = event->delta_y < 0 ? 1 : -1;
    if (turn == 0) return FALSE;
    if (b->owner->m_actions.wheel) b->owner->m_actions.wheel(b->panel, turn);
    return TRUE;  // the wheel moves the selection; the list scrolls to follow it
  }

  static gboolean OnPanelClose(GtkWidget*, GdkEvent*, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (b->owner->m_actions.closePanel) b->owner->m_actions.closePanel(b->panel);
    return TRUE;  // hidden by the next picture, never destroyed here
  }

  static gboolean OnFormClose(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkDebugFormWindow*>(data);
    if (self->m_actions.closeForm) self->m_actions.closeForm();
    // GTK's default answer to a close request destroys the window; TRUE prevents that, so m_form
    // stays valid for the next Show.
    return TRUE;
  }

  static void OnFps(GtkToggleButton* button, gpointer data) {
    auto* self = static_cast<GtkDebugFormWindow*>(data);
    // The signal also comes when Show sets the box, hence the test of m_updating.
    if (!self->m_updating && self->m_actions.displayFps) self->m_actions.displayFps(gtk_toggle_button_get_active(button));
  }

  // Builds a view with one text column per heading and connects its signals. The binding is kept
  // by pointer and must outlive the view.
  ListView NewList(const std::vector<std::string>& headings, bool multiple, Binding* binding) {
    ListView list;
    std::vector<GType> types(headings.size(), G_TYPE_STRING);
    list.store = gtk_list_store_newv(static_cast<gint>(types.size()), types.data());
    list.view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(list.store));
    // The view took its own reference, so dropping this one lets the store go away together with
    // the view.
    g_object_unref(list.store);
    for (size_t c = 0; c < headings.size(); ++c) {
      GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
      GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(headings[c].c_str(), renderer, "text",
                                                                           static_cast<gint>(c), nullptr);
      gtk_tree_view_column_set_resizable(column, TRUE);
      gtk_tree_view_append_column(GTK_TREE_VIEW(list.view), column);
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list.view));
    gtk_tree_selection_set_mode(selection, multiple ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
    g_signal_connect(selection, "changed", G_CALLBACK(OnSelection), binding);
    g_signal_connect(list.view, "row-activated", G_CALLBACK(OnActivated), binding);
    g_signal_connect(list.view, "key-press-event", G_CALLBACK(OnKey), binding);
    // GDK delivers only the kinds of events a widget asked for; both stepped and smooth wheel
    // events are requested because OnScroll handles both.
    gtk_widget_add_events(list.view, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(list.view, "scroll-event", G_CALLBACK(OnScroll), binding);
    // One empty column per heading matches the empty store, so a first Fill with equally many
    // empty columns finds nothing to do.
    list.shown.assign(headings.size(), {});
    return list;
  }

  static GtkWidget* Scrolled(GtkWidget* child) {
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
    gtk_container_add(GTK_CONTAINER(scrolled), child);
    return scrolled;
  }

  // Creates the form without showing it; Show decides when it becomes visible.
  void BuildForm() {
    m_form = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_form), "Quarvel Debugger");
    gtk_window_set_default_size(GTK_WINDOW(m_form), 420, 320);
    g_signal_connect(m_form, "delete-event", G_CALLBACK(OnFormClose), this);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_container_add(GTK_CONTAINER(m_form), box);

    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* menu = nullptr;
    for (const MenuEntry& entry : kMenu) {
      // A heading row opens a new menu, and the rows after it are appended there until the next
      // heading.
      if (!entry.text) {
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(entry.menu);
        menu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
        continue;
      }
      GtkWidget* item = gtk_menu_item_new_with_mnemonic(entry.text);
      g_object_set_data(G_OBJECT(item), "command", GINT_TO_POINTER(entry.command));
      g_signal_connect(item, "activate", G_CALLBACK(OnCommand), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

    GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    for (const ToolButton& tool : kToolbar) {
      GtkWidget* button = gtk_button_new_with_label(tool.text);
      gtk_widget_set_tooltip_text(button, tool.text);
      g_object_set_data(G_OBJECT(button), "command", GINT_TO_POINTER(tool.command));
      g_signal_connect(button, "clicked", G_CALLBACK(OnCommand), this);
      gtk_box_pack_start(GTK_BOX(toolbar), button, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);

    m_watches = NewList({"Expression", "Value"}, false, &m_bindings[0]);
    gtk_box_pack_start(GTK_BOX(box), Scrolled(m_watches.view), TRUE, TRUE, 0);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    // The order matters: Show later replaces each text by its position here. The loop below counts
    // these six entries by hand, so a new one needs that bound changed and the check box's grid
    // row looked at.
    const char* initial[] = {"Room Speed: ###", "FPS:###", "Num Tex Swaps:####", "Num Vertex Batches:####",
                             "Inst: ###", "MouseID: ###"};
    for (int i = 0; i < 6; ++i) {
      GtkWidget* label = gtk_label_new(initial[i]);
      gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
      // Two labels per grid row: label 3 goes to column 1, row 1, and label 5 to column 1, row 2,
      // which leaves row 3 for the check box.
      gtk_grid_attach(GTK_GRID(grid), label, i % 2, i / 2, 1, 1);
      m_labels.push_back(label);
    }
    m_fps = gtk_check_button_new_with_label("Display FPS");
    g_signal_connect(m_fps, "toggled", G_CALLBACK(OnFps), this);
    gtk_grid_attach(GTK_GRID(grid), m_fps, 0, 3, 2, 1);
    gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);
  }

  // Columns may differ in length; a missing cell reads as empty, and the static string keeps the
  // returned reference valid.
  static const std::string& Cell(const std::vector<std::vector<std::string>>& columns, size_t column, size_t row) {
    static const std::string kEmpty;
    return column < columns.size() && row < columns[column].size() ? columns[column][row] : kEmpty;
  }

  // Rewrites the cells that changed, in place: a list filled again from scratch would lose a
  // click in progress (the first of a double click), the selection and the row under the pointer.
  void Fill(ListView& list, const std::vector<std::vector<std::string>>& columns) {
    // Pictures that repeat the same content cost just this comparison and leave the widget
    // untouched.
    if (list.shown == columns) return;
    size_t rows = 0, shownRows = 0;
    for (const auto& column : columns) rows = std::max(rows, column.size());
    for (const auto& column : list.shown) shownRows = std::max(shownRows, column.size());
    GtkTreeModel* model = GTK_TREE_MODEL(list.store);
    GtkTreeIter iter;
    gboolean valid = gtk_tree_model_get_iter_first(model, &iter);
    for (size_t r = 0; r < rows; ++r) {
      // Once the store runs out of rows, the rest are appended. Going from 3 rows to 5, rows 0 to
      // 2 are compared and rows 3 and 4 are added; going from 5 to 3, the iterator is left on row
      // 3 and the loop after this one removes the two extra rows.
      const bool added = !valid;
      if (added) gtk_list_store_append(list.store, &iter);
      for (size_t c = 0; c < columns.size(); ++c) {
        const std::string& text = Cell(columns, c, r);
        // An added row gets every cell written, while an existing one is touched only where its
        // text differs.
        if (!added && r < shownRows && Cell(list.shown, c, r) == text) continue;
        gtk_list_store_set(list.store, &iter, static_cast<gint>(c), Dialog_GTKText(text.c_str()).c_str(), -1);
      }
      valid = added ? FALSE : gtk_tree_model_iter_next(model, &iter);
    }
    while (valid) valid = gtk_list_store_remove(list.store, &iter);
    // Holds the text as it came with the picture, before Dialog_GTKText, so that the next
    // comparison is like with like.
    list.shown = columns;
    // Rows past the end went with their selection.
    list.selection.erase(std::remove_if(list.selection.begin(), list.selection.end(),
                                        [rows](int row) { return static_cast<size_t>(row) >= rows; }),
                         list.selection.end());
  }

  // Adds the lines of the log that the list does not hold yet, newest at the top.
  static void FillLog(ListView& list, const std::deque<std::string>& log) {
    GtkTreeIter iter;
    // A log shorter than what the list holds has been emptied or restarted, so the list is rebuilt
    // from nothing.
    if (log.size() < list.logShown) {
      gtk_list_store_clear(list.store);
      list.logShown = 0;
      list.selection.clear();
    }
    if (list.logShown == 0) {
      for (auto line = log.rbegin(); line != log.rend(); ++line) {
        gtk_list_store_append(list.store, &iter);
        gtk_list_store_set(list.store, &iter, 0, Dialog_GTKText(line->c_str()).c_str(), -1);
      }
    } else {
      for (size_t i = list.logShown; i < log.size(); ++i) {
        gtk_list_store_insert(list.store, &iter, 0);
        gtk_list_store_set(list.store, &iter, 0, Dialog_GTKText(log[i].c_str()).c_str(), -1);
      }
      // The selected rows moved down with the lines above them.
      for (int& row : list.selection) row += static_cast<int>(log.size() - list.logShown);
    }
    list.logShown = log.size();
  }

  // Puts a single selection into the form Select takes: 4 becomes a list holding 4, and a negative
  // number becomes an empty list.
  static std::vector<int> Rows(int selected) { return selected >= 0 ? std::vector<int>{selected} : std::vector<int>{}; }

  // Selects those rows (when they changed) and scrolls the first into view.
  static void Select(ListView& list, const std::vector<int>& rows) {
    // Without this test every picture would select again and pull the list back to the selected
    // row while the player scrolls elsewhere.
    if (list.selection == rows) return;
    list.selection = rows;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list.view));
    // Emits the change signal, as do the selections below; the caller must have m_updating set, or
    // OnSelection would report half-made selections to the engine.
    gtk_tree_selection_unselect_all(selection);
    int count = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(list.store), nullptr);
    int first = -1;
    for (int row : rows) {
      if (row < 0 || row >= count) continue;
      GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
      gtk_tree_selection_select_path(selection, path);
      gtk_tree_path_free(path);
      // The first valid row in the order given, which need not be the topmost one.
      if (first < 0) first = row;
    }
    if (first >= 0) Follow(list, first, count);
  }

  // Scrolls the list when the selected row leaves the page, or comes within three rows of its
  // bottom, so that rows below it stay in sight.
  static void Follow(const ListView& list, int row, int count) {
    GtkTreePath* top = nullptr;
    GtkTreePath* bottom = nullptr;
    // Before the view is realized, or while it shows no rows, there is no visible range to compare
    // with.
    if (!gtk_widget_get_realized(list.view) || !gtk_tree_view_get_visible_range(GTK_TREE_VIEW(list.view), &top, &bottom))
      return;
    const int first = gtk_tree_path_get_indices(top)[0], last = gtk_tree_path_get_indices(bottom)[0];
    gtk_tree_path_free(top);
    gtk_tree_path_free(bottom);
    // On a short page the margin shrinks to half the page. With rows 10 to 20 in sight it is 3:
    // row 17 leaves the list alone, while row 18 asks for row 21, or for the last row if that
    // comes first.
    const int margin = std::min(3, (last - first) / 2);
    int target = -1;
    if (row < first) target = row;
    else if (row > last - margin) target = std::min(row + margin, count - 1);
    if (target < 0) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(target, -1);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(list.view), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
  }

  void ShowPanel(int index, const DebugFormPanelPicture& picture) {
    if (!picture.visible) {
      if (m_panels[index]) gtk_widget_hide(m_panels[index]);
      return;
    }
    // A panel's window is made when it is first shown and then kept until the destructor, so the
    // headings and the selection mode of that first picture stay in force.
    if (!m_panels[index]) {
      m_panels[index] = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_default_size(GTK_WINDOW(m_panels[index]), 320, 360);
      m_lists[index] = NewList(picture.headings, picture.multiSelect, &m_bindings[index + 1]);
      gtk_container_add(GTK_CONTAINER(m_panels[index]), Scrolled(m_lists[index].view));
      g_signal_connect(m_panels[index], "delete-event", G_CALLBACK(OnPanelClose), &m_bindings[index + 1]);
    }
    GtkWidget* window = m_panels[index];
    gtk_window_set_title(GTK_WINDOW(window), Dialog_GTKText(picture.caption.c_str()).c_str());
    if (picture.log)
      FillLog(m_lists[index], *picture.log);
    else
      Fill(m_lists[index], picture.lists);
    Select(m_lists[index], picture.multiSelect ? picture.selection : Rows(picture.selected));
    // Position and size are applied only when a hidden panel appears, so later pictures do not
    // undo the player's moving or resizing.
    if (!gtk_widget_get_visible(window)) {
      const DebugFormRectangle& at = picture.placement;
      // A stored rectangle wins over a bare position: edges 10, 20, 330, 380 put the window at 10,
      // 20 with a size of 320 by 360.
      if (!at.Empty()) {
        gtk_window_move(GTK_WINDOW(window), at.left, at.top);
        gtk_window_resize(GTK_WINDOW(window), at.right - at.left, at.bottom - at.top);
      } else if (picture.position) {
        gtk_window_move(GTK_WINDOW(window), picture.position->x, picture.position->y);
      }
      gtk_widget_show_all(window);
    }
  }

  DebugFormActions m_actions;
  GtkWidget* m_form = nullptr;
  GtkWidget* m_fps = nullptr;
  std::vector<GtkWidget*> m_labels;
  ListView m_watches;
  // Null until the panel is first shown; m_lists at the same index is usable only from then on.
  GtkWidget* m_panels[kDebugFormPanelCount] = {};
  ListView m_lists[kDebugFormPanelCount];
  // One slot more than there are panels, since slot 0 stands for the form.
  Binding m_bindings[kDebugFormPanelCount + 1];
  // True while the program itself changes the widgets, so that handlers can tell this from the
  // player's input.
  bool m_updating = false;
  uint32_t m_eventTime = 0;  // of the clicks DoubleClickRow makes
};

}  // namespace

// Returns null when no window can be shown, so the caller must be ready to run without the form;
// otherwise the caller owns the object.
IDebugFormWindow* DebugFormWindow_Create(const DebugFormActions& actions) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return nullptr;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as not set.
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return nullptr;
  // Tried last, so that a run without a display neither loads nor starts GTK.
  if (!Dialog_GTK_Init()) return nullptr;
  return new GtkDebugFormWindow(actions);
}
